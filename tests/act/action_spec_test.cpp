#include "act/action_spec.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::act {

void PrintTo(const ActionSpec& spec, std::ostream* out)
{
    *out << util::actionSpecToString(spec).toStdString();
}

namespace {

using util::actionSpecToString;
using util::parseActionSpec;

ActionSpec spec(QSet<QString> actions, QSet<QString> packages = {},
                QMap<QString, QVector<QString>> packageActions = {})
{
    return ActionSpec{std::move(actions), std::move(packages), std::move(packageActions)};
}

TEST(ActionSpec, ParsesEachItemFormIntoItsMember)
{
    const struct {
        QStringList items;
        std::optional<ActionSpec> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{"", ":", "::"}, std::nullopt},
        // A stored empty text, split at ",", is one empty item.
        {QString().split(','), std::nullopt},
        {{"win-driver"}, spec({"win-driver"})},
        {{"pkg-a:"}, spec({}, {"pkg-a"})},
        {{"pkg-a:win-service"}, spec({}, {}, {{"pkg-a", {"win-service"}}})},
        {{":win-driver"}, spec({"win-driver"})},
        {{"pkg-a::win-driver"}, spec({}, {}, {{"pkg-a", {"win-driver"}}})},
        {{"pkg-a:win-driver:x"}, spec({}, {}, {{"pkg-a", {"win-driver"}}})},
        {{"pkg-a:win-driver:"}, spec({}, {}, {{"pkg-a", {"win-driver"}}})},
        {{" win-driver"}, spec({" win-driver"})},
        {{"win-driver", "win-driver"}, spec({"win-driver"})},
        {{"pkg-a:win-service", "pkg-a:win-service"}, spec({}, {}, {{"pkg-a", {"win-service", "win-service"}}})},
        {{"", "pkg-b:", "win-driver", "pkg-a:win-service"},
         spec({"win-driver"}, {"pkg-b"}, {{"pkg-a", {"win-service"}}})},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.items.join("|").toStdString());
        EXPECT_EQ(parseActionSpec(each.items), each.expected);
    }
}

TEST(ActionSpec, MatchesKindsPackagesAndPairsExactly)
{
    const ActionSpec filter = spec({"win-driver", " win-registry"}, {"pkg-b"}, {{"pkg-a", {"win-service"}}});
    const struct {
        QString package;
        QString kind;
        bool matches;
    } cases[] = {
        {"anything", "win-driver", true},
        {"pkg-b", "debug-message", true},
        {"pkg-a", "win-service", true},
        {"pkg-c", "win-service", false},
        {"pkg-a", "debug-message", false},
        {"anything", "win-registry", false},
        {"PKG-B", "debug-message", false},
        {"anything", "Win-Driver", false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(actionSpecMatches(filter, each.package, each.kind), each.matches)
            << each.package.toStdString() << " " << each.kind.toStdString();
}

TEST(ActionSpec, WritesKindsThenPackagesThenPairsByPackageName)
{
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
    for (const ActionSpec& each : specs)
        EXPECT_EQ(parseActionSpec(actionSpecToString(each).split(',')), each);
}

} // namespace
} // namespace zentor::act
