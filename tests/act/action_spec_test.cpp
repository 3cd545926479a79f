/*
 * Tests how an action filter is parsed from its comma-separated items, written back to text and
 * matched against a package and action kind. An item is a kind alone (or ":kind"), a package with
 * a trailing colon, or "package:kind". Kinds and packages sit in sets and pairs in per-package
 * lists, so only pairs keep duplicates. The round-trip test ties the writer and parser together.
 */
#include "act/action_spec.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::act {

// Prints a filter as its own text in failure messages.
void PrintTo(const ActionSpec& spec, std::ostream* out)
{
    *out << util::actionSpecToString(spec).toStdString();
}

namespace {

using util::actionSpecToString;
using util::parseActionSpec;

// Builds a filter from its three members in order: bare kinds, whole packages, and kinds per
// package.
ActionSpec spec(QSet<QString> actions, QSet<QString> packages = {},
                QMap<QString, QVector<QString>> packageActions = {})
{
    return ActionSpec{std::move(actions), std::move(packages), std::move(packageActions)};
}

TEST(ActionSpec, ParsesEachItemFormIntoItsMember)
{
    // The cases show that an all-empty item list yields no filter at all, that text after a second
    // colon is dropped ("pkg-a:win-driver:x" keeps the pair), that an empty middle part is skipped
    // ("pkg-a::win-driver"), that spaces are kept, and that a repeated kind collapses while a
    // repeated pair stays twice.
    const struct {
        QStringList items;
        std::optional<ActionSpec> expected;
    } cases[] = {
        {.items = {}, .expected = std::nullopt},
        {.items = {"", ":", "::"}, .expected = std::nullopt},
        // A stored empty text, split at ",", is one empty item.
        {.items = QString().split(','), .expected = std::nullopt},
        {.items = {"win-driver"}, .expected = spec({"win-driver"})},
        {.items = {"pkg-a:"}, .expected = spec({}, {"pkg-a"})},
        {.items = {"pkg-a:win-service"}, .expected = spec({}, {}, {{"pkg-a", {"win-service"}}})},
        {.items = {":win-driver"}, .expected = spec({"win-driver"})},
        {.items = {"pkg-a::win-driver"}, .expected = spec({}, {}, {{"pkg-a", {"win-driver"}}})},
        {.items = {"pkg-a:win-driver:x"}, .expected = spec({}, {}, {{"pkg-a", {"win-driver"}}})},
        {.items = {"pkg-a:win-driver:"}, .expected = spec({}, {}, {{"pkg-a", {"win-driver"}}})},
        {.items = {" win-driver"}, .expected = spec({" win-driver"})},
        {.items = {"win-driver", "win-driver"}, .expected = spec({"win-driver"})},
        {.items = {"pkg-a:win-service", "pkg-a:win-service"},
         .expected = spec({}, {}, {{"pkg-a", {"win-service", "win-service"}}})},
        {.items = {"", "pkg-b:", "win-driver", "pkg-a:win-service"},
         .expected = spec({"win-driver"}, {"pkg-b"}, {{"pkg-a", {"win-service"}}})},
    };
    for (const auto& each : cases) {
        // Names the failing case by its items joined with "|", since "," is the real separator.
        SCOPED_TRACE(each.items.join("|").toStdString());
        EXPECT_EQ(parseActionSpec(each.items), each.expected);
    }
}

TEST(ActionSpec, MatchesKindsPackagesAndPairsExactly)
{
    // " win-registry" has a leading space, so the plain "win-registry" below must not match it.
    const ActionSpec filter = spec({"win-driver", " win-registry"}, {"pkg-b"}, {{"pkg-a", {"win-service"}}});
    const struct {
        QString package;
        QString kind;
        bool matches;
    } cases[] = {
        {.package = "anything", .kind = "win-driver", .matches = true},
        {.package = "pkg-b", .kind = "debug-message", .matches = true},
        {.package = "pkg-a", .kind = "win-service", .matches = true},
        {.package = "pkg-c", .kind = "win-service", .matches = false},
        {.package = "pkg-a", .kind = "debug-message", .matches = false},
        {.package = "anything", .kind = "win-registry", .matches = false},
        {.package = "PKG-B", .kind = "debug-message", .matches = false},
        {.package = "anything", .kind = "Win-Driver", .matches = false},
    };
    // A bare kind matches in every package, a whole package matches every kind, and a pair matches
    // only that package with that kind; all comparisons are case-sensitive.
    for (const auto& each : cases)
        EXPECT_EQ(actionSpecMatches(filter, each.package, each.kind), each.matches)
            << each.package.toStdString() << " " << each.kind.toStdString();
}

TEST(ActionSpec, WritesKindsThenPackagesThenPairsByPackageName)
{
    // Kinds come first, then each package followed by ":", then the pairs sorted by package name
    // with one item per kind, so a pair's duplicate kind is written twice.
    EXPECT_EQ(actionSpecToString(spec({"win-driver"}, {"pkg-b"}, {{"pkg-a", {"win-service"}}})),
              "win-driver,pkg-b:,pkg-a:win-service");
    EXPECT_EQ(actionSpecToString(spec({}, {}, {{"pkg-b", {"win-driver"}}, {"pkg-a", {"win-service", "win-service"}}})),
              "pkg-a:win-service,pkg-a:win-service,pkg-b:win-driver");
}

// What a postponed operation stores comes back as the same filter.
TEST(ActionSpec, ReadsItsOwnTextBack)
{
    const ActionSpec specs[] = {
        spec({"win-driver"}),
        spec({"win-driver", "win-registry", "debug-message"}, {"pkg-b", "pkg-c"}),
        spec({}, {}, {{"pkg-b", {"win-driver"}}, {"pkg-a", {"win-service", "win-service", "debug-message"}}}),
        spec({"run-executable"}, {"pkg-a"}, {{"pkg-a", {"win-driver"}}}),
    };
    // Splitting the written text at "," must rebuild an equal filter, whatever order the sets
    // write their items in.
    for (const ActionSpec& each : specs)
        EXPECT_EQ(parseActionSpec(actionSpecToString(each).split(',')), each);
}

} // namespace
} // namespace zentor::act
