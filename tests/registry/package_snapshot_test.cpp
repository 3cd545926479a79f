#include "registry/package_registry.h"

#include "damaged_records.h"
#include "message_capture.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace zentor::registry;

namespace {

constexpr PackageSnapshot::Contents everything{.installations = true, .installedFiles = true, .offers = true};
const PackageFilter filters[] = {PackageFilter::Any, PackageFilter::Installed, PackageFilter::Repository};

class PackageSnapshotTest : public zentor::testing::DamagedRecordsTest {
protected:
    // The snapshot answers for each of the packages as the registry's loads do,
    // one by one, where it read them.
    void expectLoadsOfOneByOne(const PackageSnapshot& snapshot, const std::vector<int>& held) const
    {
        for (const auto& [what, id] : ids) {
            SCOPED_TRACE(what.toStdString());
            const bool read = std::find(held.cbegin(), held.cend(), id) != held.cend();
            EXPECT_EQ(snapshot.loadPackage(id), read ? registry.loadPackage(id) : std::nullopt);
            EXPECT_EQ(snapshot.loadInstalledPackage(id), read ? registry.loadInstalledPackage(id) : std::nullopt);
            EXPECT_EQ(snapshot.loadRepositoryPackage(id), read ? registry.loadRepositoryPackage(id) : std::nullopt);
        }
    }
};

} // namespace

// What the one-by-one loads make of each record, and the snapshot of every
// package with it: the same answer for each package, whatever its neighbours.
TEST_F(PackageSnapshotTest, AnswersAsTheOneByOneLoads)
{
    const struct {
        const char* what;
        bool loads, installed, offered;
    } cases[] = {
        {.what = "installed tool", .loads = true, .installed = true, .offered = false},
        {.what = "installed app", .loads = true, .installed = true, .offered = false},
        {.what = "installed twice", .loads = true, .installed = false, .offered = false},
        {.what = "installed with a foreign file", .loads = true, .installed = true, .offered = false},
        {.what = "offered tool", .loads = true, .installed = false, .offered = true},
        {.what = "offered newer tool", .loads = true, .installed = false, .offered = true},
        {.what = "offered lib", .loads = true, .installed = false, .offered = true},
        {.what = "two titles", .loads = false, .installed = false, .offered = false},
        {.what = "no description", .loads = false, .installed = false, .offered = false},
        {.what = "relabelled", .loads = true, .installed = false, .offered = true},
        {.what = "unlocated", .loads = true, .installed = false, .offered = false},
        {.what = "installed offer", .loads = true, .installed = true, .offered = true},
    };
    const PackageSnapshot snapshot = registry.snapshot(PackageFilter::Any, everything);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const int id = ids.at(each.what);
        EXPECT_EQ(registry.loadPackage(id).has_value(), each.loads);
        EXPECT_EQ(registry.loadInstalledPackage(id).has_value(), each.installed);
        EXPECT_EQ(registry.loadRepositoryPackage(id).has_value(), each.offered);
    }
    expectLoadsOfOneByOne(snapshot, allIds());

    EXPECT_EQ(snapshot.loadPackage(ids["relabelled"])->titles.value("en"), "Renamed");
    EXPECT_EQ(snapshot.loadInstalledPackage(ids["installed with a foreign file"])->files.size(), 1u);
    EXPECT_EQ(snapshot.loadPackage(ids["offered lib"])->descriptions.value("de-DE"), "Bibliothek");
}

// Why a record does not load, for the user; nothing for one that does, and
// for an offered package when only its installation is asked about.
TEST_F(PackageSnapshotTest, SaysWhyARecordDoesNotLoad)
{
    const PackageSnapshot all = registry.snapshot(PackageFilter::Any, {.installations = true});
    const struct {
        const char* package;
        bool installation;
        std::optional<QString> failure;
    } cases[] = {
        {.package = "installed tool", .installation = true, .failure = std::nullopt},
        {.package = "two titles", .installation = false,
         .failure = "the registry holds 2 title records for it, where one belongs"},
        {.package = "no description", .installation = false,
         .failure = "the registry holds 0 description records for it, where one belongs"},
        {.package = "installed twice", .installation = false, .failure = std::nullopt},
        {.package = "installed twice", .installation = true,
         .failure = "the registry holds 2 installation records for it, where one belongs"},
        {.package = "two titles", .installation = true, .failure = std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(all.loadFailure(ids[test.package], test.installation), test.failure) << test.package;
    EXPECT_EQ(all.loadFailure(9999, false), "the registry holds no record for it");
}

TEST_F(PackageSnapshotTest, FindsByNameTypeAndDependencyAsTheRegistryDoes)
{
    const PackageSnapshot snapshot = registry.snapshot(PackageFilter::Any, {});
    EXPECT_EQ(snapshot.packageIds(PackageFilter::Any), registry.allPackageIds());
    for (const QString name : {"tool", "lib", "app", "installed-offer", "nobody"}) {
        for (const PackageFilter filter : filters) {
            SCOPED_TRACE(name.toStdString() + " " + std::to_string(int(filter)));
            EXPECT_EQ(snapshot.findPackageIds(name, filter), registry.findPackageIds(name, filter));
        }
        // A package that lists a name twice comes twice.
        EXPECT_EQ(snapshot.findDependentPackageIds(name), registry.findDependentPackageIds(name).value());
    }
    EXPECT_EQ(snapshot.findDependentPackageIds("lib").size(), 4u);
}

// A snapshot of some packages answers for those as a snapshot of all does,
// and for no other.
TEST_F(PackageSnapshotTest, ReadsOnlyThePackagesAskedFor)
{
    std::vector<int> tooMany(zentor::registry::maxListedPackages + 1);
    std::iota(tooMany.begin(), tooMany.end(), 1);
    const std::vector<int> installedTypes{ids["installed tool"], ids["installed app"], ids["installed twice"],
                                          ids["installed with a foreign file"]};
    const std::vector<int> someIds{ids["installed app"], ids["offered lib"], ids["two titles"], ids["relabelled"]};
    std::vector<int> someAndUnknown = someIds;
    for (int unknown = 100000; unknown < 100600; ++unknown)
        someAndUnknown.push_back(unknown);
    std::vector<int> asManyAsListed = someIds;
    for (int unknown = 100000; asManyAsListed.size() < zentor::registry::maxListedPackages; ++unknown)
        asManyAsListed.push_back(unknown);
    const std::vector<int> namedTool{ids["installed tool"], ids["offered tool"], ids["offered newer tool"]};
    const struct {
        const char* what;
        PackageSnapshot snapshot;
        std::vector<int> held;
    } cases[] = {
        {.what = "installed type", .snapshot = registry.snapshot(PackageFilter::Installed, everything),
         .held = installedTypes},
        // An installation record counts, whatever the type.
        {.what = "installation records",
         .snapshot = registry.snapshotOfInstalled(everything),
         .held =
             {ids["installed tool"], ids["installed app"], ids["installed twice"], ids["installed with a foreign file"],
              ids["installed offer"]}},
        {.what = "some ids", .snapshot = registry.snapshotOf(someIds, PackageFilter::Any, everything), .held = someIds},
        {.what = "ids of one type", .snapshot = registry.snapshotOf(someIds, PackageFilter::Repository, everything),
         .held = {ids["offered lib"], ids["two titles"], ids["relabelled"]}},
        {.what = "no ids", .snapshot = registry.snapshotOf({}, PackageFilter::Any, everything), .held = {}},
        // Hundreds of ids (an install of many packages asks for as many) are
        // still read one by one.
        {.what = "hundreds of ids", .snapshot = registry.snapshotOf(someAndUnknown, PackageFilter::Any, everything),
         .held = someIds},
        // As many as a listed read takes, beside the type's condition.
        {.what = "as many ids as listed",
         .snapshot = registry.snapshotOf(asManyAsListed, PackageFilter::Repository, everything),
         .held = {ids["offered lib"], ids["two titles"], ids["relabelled"]}},
        // More ids than one statement binds: every package of the type is read.
        {.what = "many ids", .snapshot = registry.snapshotOf(tooMany, PackageFilter::Any, everything),
         .held = allIds()},
        {.what = "a name", .snapshot = registry.snapshotNamed({"tool"}, PackageFilter::Any, everything),
         .held = namedTool},
        {.what = "names of one type",
         .snapshot = registry.snapshotNamed({"tool", "app", "nobody"}, PackageFilter::Installed, everything),
         .held = {ids["installed tool"], ids["installed app"]}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(each.snapshot.failure(), std::nullopt);
        expectLoadsOfOneByOne(each.snapshot, each.held);
    }
}

// What was not asked for is not read: no installation, no files, no offer.
TEST_F(PackageSnapshotTest, LeavesOutWhatItDidNotRead)
{
    const int tool = ids["installed tool"];
    const int lib = ids["offered lib"];
    const PackageSnapshot records = registry.snapshot(PackageFilter::Any, {});
    EXPECT_EQ(records.loadPackage(tool), registry.loadPackage(tool));
    EXPECT_FALSE(records.loadInstalledPackage(tool));
    EXPECT_FALSE(records.loadRepositoryPackage(lib));

    const PackageSnapshot withoutFiles = registry.snapshot(PackageFilter::Any, {.installations = true});
    InstalledPackage expected = *registry.loadInstalledPackage(tool);
    expected.files.clear();
    EXPECT_EQ(withoutFiles.loadInstalledPackage(tool), expected);
    EXPECT_EQ(*withoutFiles.properties(tool), *registry.loadPackage(tool));
    EXPECT_EQ(withoutFiles.properties(ids["two titles"]), nullptr);
}

// A table that cannot be read leaves its part of the records out; the
// driver's error is in the log, so that the gap is not taken for packages
// without dependencies, texts, installations or offers unseen.
TEST_F(PackageSnapshotTest, LogsATableItCannotRead)
{
    const QString tables[] = {"packages",     "dependencies",   "titles", "localized_titles",
                              "descriptions", "localized_descriptions", "installed_info", "files",
                              "repository_info"};
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_away").arg(table));
        {
            MessageCapture log;
            registry.snapshot(PackageFilter::Any, everything);
            EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("no such table: %1").arg(table)))
                << log.texts(QtWarningMsg).join(" | ").toStdString();
        }
        db.exec(QStringLiteral("ALTER TABLE %1_away RENAME TO %1").arg(table));
    }
}
