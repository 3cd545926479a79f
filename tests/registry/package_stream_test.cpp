#include "registry/package_registry.h"

#include "damaged_records.h"
#include "failing_reads.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zentor::registry;

namespace {

class PackageStreamTest : public zentor::testing::DamagedRecordsTest {
protected:
    // Every package the stream hands out, until it hands out none.
    static std::vector<StreamedPackage> readAll(PackageStream& stream)
    {
        std::vector<StreamedPackage> packages;
        while (std::optional<StreamedPackage> package = stream.next())
            packages.push_back(std::move(*package));
        return packages;
    }

    static std::vector<int> idsOf(const std::vector<StreamedPackage>& packages)
    {
        std::vector<int> ids;
        for (const StreamedPackage& package : packages)
            ids.push_back(package.id);
        return ids;
    }

    // The package among those read that the fixture calls so; null when it
    // was not read.
    const StreamedPackage* packageOf(const std::vector<StreamedPackage>& packages, const char* what) const
    {
        const auto found = std::find_if(packages.cbegin(), packages.cend(),
                                        [&](const StreamedPackage& package) { return package.id == ids.at(what); });
        return found != packages.cend() ? &*found : nullptr;
    }

    // The package as the registry's loads make of it, one by one.
    void expectAsTheLoads(const StreamedPackage& package) const
    {
        SCOPED_TRACE(package.properties.name.toStdString());
        const zentor::types::PackageProperties* loaded = package.loaded();
        EXPECT_EQ(loaded ? std::optional(*loaded) : std::nullopt, registry.loadPackage(package.id));
        const std::optional<InstalledPackage> installed = registry.loadInstalledPackage(package.id);
        EXPECT_EQ(package.installedSize(), installed ? std::optional(installed->installedSize) : std::nullopt);
    }
};

} // namespace

// Every package in id order, each as the one-by-one loads make of it,
// whatever its neighbours: the record where it loads (none with two titles
// records or no descriptions record), the installed size where exactly one
// installation record loads with it (an offered package's too).
TEST_F(PackageStreamTest, AnswersAsTheOneByOneLoads)
{
    PackageStream stream = registry.stream(PackageFilter::Any);
    const std::vector<StreamedPackage> packages = readAll(stream);
    EXPECT_EQ(stream.failure(), std::nullopt);
    ASSERT_EQ(idsOf(packages), allIds());
    for (const StreamedPackage& package : packages)
        expectAsTheLoads(package);

    // Every one was read (above).
    const auto byWhat = [&](const char* what) -> const StreamedPackage& { return *packageOf(packages, what); };
    EXPECT_EQ(byWhat("two titles").loaded(), nullptr);
    EXPECT_EQ(byWhat("relabelled").loaded()->titles.value("en"), "Renamed");
    EXPECT_EQ(byWhat("installed offer").installedSize(), 7);
    EXPECT_EQ(byWhat("installed twice").installedSize(), std::nullopt);
    EXPECT_TRUE(byWhat("installed app").is(PackageFilter::Installed));
    EXPECT_FALSE(byWhat("installed offer").is(PackageFilter::Installed));
}

// A package is found by its name, and by each of its titles and
// descriptions: also one that a later text of the same locale hides, and one
// under a record that does not load. Dependencies find nothing.
TEST_F(PackageStreamTest, MatchesTheNameAndEveryText)
{
    PackageStream stream = registry.stream(PackageFilter::Any);
    const std::vector<StreamedPackage> packages = readAll(stream);
    const struct {
        const char* what;
        const char* pattern;
        bool matches;
    } cases[] = {
        {.what = "installed tool", .pattern = "^tool$", .matches = true},
        {.what = "installed tool", .pattern = "werkzeug", .matches = true},
        {.what = "offered lib", .pattern = "BIBLIO", .matches = true},
        {.what = "relabelled", .pattern = "^Renamed$", .matches = true},
        {.what = "relabelled", .pattern = "^relabelled title$", .matches = true},
        {.what = "two titles", .pattern = "two-titles description", .matches = true},
        {.what = "no description", .pattern = "no-description description", .matches = false},
        {.what = "offered newer tool", .pattern = "^lib$", .matches = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.pattern);
        const StreamedPackage* package = packageOf(packages, c.what);
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->matches(QRegularExpression(c.pattern, QRegularExpression::CaseInsensitiveOption)),
                  c.matches);
    }
}

// A stream of some packages hands out those, in id order, each as a stream
// of every package does, and no other.
TEST_F(PackageStreamTest, ReadsOnlyThePackagesAskedFor)
{
    const std::vector<int> installedTypes{ids["installed tool"], ids["installed app"], ids["installed twice"],
                                          ids["installed with a foreign file"]};
    std::vector<int> offeredTypes = allIds();
    offeredTypes.erase(offeredTypes.begin(), offeredTypes.begin() + 4);
    // Unsorted, with an unknown id.
    const std::vector<int> someIds{ids["relabelled"], ids["installed app"], 99999, ids["two titles"],
                                   ids["offered lib"]};
    struct {
        const char* what;
        PackageStream stream;
        std::vector<int> read;
    } cases[] = {
        {.what = "installed type", .stream = registry.stream(PackageFilter::Installed), .read = installedTypes},
        {.what = "offered type", .stream = registry.stream(PackageFilter::Repository), .read = offeredTypes},
        {.what = "some ids",
         .stream = registry.streamOf(someIds, PackageFilter::Any),
         .read = {ids["installed app"], ids["offered lib"], ids["two titles"], ids["relabelled"]}},
        {.what = "installed among some ids",
         .stream = registry.streamOf(someIds, PackageFilter::Installed),
         .read = {ids["installed app"]}},
        {.what = "no ids", .stream = registry.streamOf({}, PackageFilter::Any), .read = {}},
    };
    for (auto& each : cases) {
        SCOPED_TRACE(each.what);
        const std::vector<StreamedPackage> packages = readAll(each.stream);
        EXPECT_EQ(each.stream.failure(), std::nullopt);
        EXPECT_EQ(idsOf(packages), each.read);
        for (const StreamedPackage& package : packages)
            expectAsTheLoads(package);
    }
}

// A row that cannot be read ends the stream before the package whose rows
// it would have completed: the packages handed out come first by id and are
// whole; the one whose rows the read was passing when it failed, and those
// after it, are not handed out; and the driver's error says why.
TEST_F(PackageStreamTest, StopsBeforeARowItCannotRead)
{
    const struct {
        const char* table;
        const char* column;
        QString value;
        // Whose row fails, and how many packages come out before it.
        const char* package;
        std::size_t handedOut;
    } cases[] = {
        {.table = "packages", .column = "name", .value = "lib", .package = "offered lib", .handedOut = 5},
        {.table = "dependencies", .column = "dependency_name", .value = "tool", .package = "installed app",
         .handedOut = 1},
        {.table = "titles", .column = "package_id", .value = QString::number(ids["two titles"]),
         .package = "two titles", .handedOut = 6},
        {.table = "localized_titles", .column = "value", .value = "Renamed", .package = "relabelled", .handedOut = 9},
        {.table = "descriptions", .column = "package_id", .value = QString::number(ids["unlocated"]),
         .package = "unlocated", .handedOut = 9},
        {.table = "localized_descriptions", .column = "value", .value = "Bibliothek", .package = "offered lib",
         .handedOut = 5},
        // Only installed packages have installation records before it: the
        // read passes the last of them when it fails.
        {.table = "installed_info", .column = "installed_size", .value = "7", .package = "installed offer",
         .handedOut = 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.package);
        zentor::testing::failReadingRows(db, c.table, c.column, c.value);
        PackageStream stream = registry.stream(PackageFilter::Any);
        const std::vector<StreamedPackage> packages = readAll(stream);
        EXPECT_FALSE(stream.next());
        ASSERT_TRUE(stream.failure());
        EXPECT_TRUE(stream.failure()->contains("integer overflow")) << stream.failure()->toStdString();
        const std::vector<int> read = idsOf(packages);
        const std::vector<int> all = allIds();
        EXPECT_EQ(read, std::vector<int>(all.cbegin(), all.cbegin() + std::ptrdiff_t(c.handedOut)));
        EXPECT_TRUE(read.empty() || read.back() < ids[c.package]);
        for (const StreamedPackage& package : packages)
            expectAsTheLoads(package);
        db.exec(QStringLiteral("DROP VIEW \"%1\"").arg(c.table));
        db.exec(QStringLiteral("ALTER TABLE \"%1_rows\" RENAME TO \"%1\"").arg(c.table));
    }
}
