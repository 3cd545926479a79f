/*
 * Tests the install and removal calculation through the fixture's calculate, which sorts each
 * requested name into the plan's lists and sums download, install and installed sizes. One test
 * drives InstallCalculator directly through CountingHandler, which forwards both registry queries
 * and counts the package-info lookups per name. Two helpers assert that a plan's install or
 * removal half is empty, so a test for one half can check that the other was left alone. Lists are
 * compared through sorted, so only which names are present matters.
 */
#include "resolve/install_calculator.h"
#include "resolve/registry_package_info.h"

#include "calculation_fixture.h"
#include "message_capture.h"

#include <QMap>

#include <gtest/gtest.h>

using zentor::PackageName;
using zentor::step::CalculateStep;
using zentor::step::CalculationResult;
using zentor::step::PlannedDownload;
using zentor::testing::packageNames;
using zentor::testing::sorted;

using zentor::testing::Plan;

namespace {

using InstallCalculationTest = zentor::testing::CalculationTest;
using RemovalCalculationTest = zentor::testing::CalculationTest;

// The registry's answers, counted per name.
class CountingHandler : public zentor::step::calc_impl::RequestHandler {
public:
    // Only a reference is kept, so the registry must outlive the handler.
    explicit CountingHandler(const zentor::registry::PackageRegistry& registry) : registry(registry) {}

    zentor::step::calc_impl::PackageInfoResult getPackageInfo(const PackageName& name) override
    {
        // QMap's operator[] inserts zero for a new name, so a name's first lookup counts 1.
        ++asked[name];
        return zentor::step::hlp::queryRegistryPackageInfo(registry, name);
    }

    zentor::step::calc_impl::DependentsResult getDependents(const PackageName& name) override
    {
        // Dependents lookups are forwarded but not counted.
        return zentor::step::hlp::queryRegistryDependents(registry, name);
    }

    QMap<QString, int> asked;

private:
    const zentor::registry::PackageRegistry& registry;
};

// Checks every install-side list and all three size sums, so a plan with only removal content
// passes.
void expectEmptyInstallPart(const CalculationResult& plan)
{
    EXPECT_TRUE(plan.alreadyInstalled.isEmpty());
    EXPECT_TRUE(plan.alreadyInstalledDeps.isEmpty());
    EXPECT_TRUE(plan.cannotWithUnknownDeps.isEmpty());
    EXPECT_TRUE(plan.needInstallDeps.isEmpty());
    EXPECT_TRUE(plan.canInstall.isEmpty());
    EXPECT_TRUE(plan.unknownDeps.isEmpty());
    EXPECT_TRUE(plan.unknownPackages.isEmpty());
    EXPECT_EQ(plan.downloadSize, 0);
    EXPECT_EQ(plan.installSize, 0);
    EXPECT_EQ(plan.installedSize, 0);
}

// The removal-side counterpart, for tests that only install.
void expectEmptyRemovalPart(const CalculationResult& plan)
{
    EXPECT_TRUE(plan.notInstalled.isEmpty());
    EXPECT_TRUE(plan.needRemoveDependent.isEmpty());
    EXPECT_TRUE(plan.canRemove.isEmpty());
    EXPECT_TRUE(plan.unknownRemovals.isEmpty());
}

} // namespace

TEST_F(InstallCalculationTest, UnknownNamesAreOnlyUnknownPackages)
{
    offer("real");
    // A name written with a version is simply a name nobody knows.
    const Plan plan = calculate({"ghost", "real>=1.0", "ghost"});
    ASSERT_TRUE(plan);
    // "ghost" was requested twice but is listed once.
    EXPECT_EQ(sorted(plan->unknownPackages), QStringList({"ghost", "real>=1.0"}));
    // A copy with the expected list cleared lets the empty-check run on everything else in the
    // install half.
    CalculationResult rest = *plan;
    rest.unknownPackages.clear();
    expectEmptyInstallPart(rest);
    expectEmptyRemovalPart(*plan);
}

TEST_F(InstallCalculationTest, InstalledRequestTakesItsWholeClosureAsInstalledDependencies)
{
    install("app", "1.0.0", {"lib", "extra"}, 4000);
    install("lib", "1.0.0", {"ghost"}, 300);
    offer("extra", "1.0.0", {}, {.download = 7, .install = 70});
    // A newer offered version with other dependencies changes nothing.
    offer("app", "2.0.0", {"other"});

    // app is installed, so its whole closure lands in alreadyInstalledDeps: lib directly, ghost
    // through lib although nothing knows it, and extra although it is only offered; app's offered
    // 2.0.0 and its "other" dependency are never followed.
    const Plan plan = calculate({"app"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->alreadyInstalled), QStringList{"app"});
    EXPECT_EQ(sorted(plan->alreadyInstalledDeps), QStringList({"extra", "ghost", "lib"}));
    EXPECT_TRUE(plan->needInstallDeps.isEmpty());
    EXPECT_TRUE(plan->unknownDeps.isEmpty());
    EXPECT_TRUE(plan->canInstall.isEmpty());
}

TEST_F(InstallCalculationTest, SizesCountWhatIsOfferedAndWhatIsInstalled)
{
    install("app", "1.0.0", {"lib"}, 4000);
    install("lib", "1.0.0", {}, 300);
    offer("tool", "1.0.0", {"helper", "lib", "sizeless"}, {.download = 10, .install = 100});
    offer("helper", "1.0.0", {}, {.download = 1, .install = 2});
    offer("sizeless", "1.0.0", {}, {.download = std::nullopt, .install = std::nullopt});

    const Plan plan = calculate({"app", "tool"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"tool"});
    EXPECT_EQ(sorted(plan->needInstallDeps), QStringList({"helper", "sizeless"}));
    EXPECT_EQ(sorted(plan->alreadyInstalledDeps), QStringList{"lib"});
    // download 10 for tool plus 1 for helper is 11 and install 100 plus 2 is 102, sizeless adding
    // nothing to either; installedSize 4000 for app plus 300 for lib is 4300.
    EXPECT_EQ(plan->downloadSize, 11);
    EXPECT_EQ(plan->installSize, 102);
    EXPECT_EQ(plan->installedSize, 4300);
}

TEST_F(InstallCalculationTest, ARequestedDependencyIsClassifiedByItsOwnClosure)
{
    offer("front", "1.0.0", {"back", "shared"});
    offer("back", "1.0.0", {"ghost"});
    offer("shared");

    const Plan plan = calculate({"front", "back"});
    ASSERT_TRUE(plan);
    // back is both requested and front's dependency; its unknown ghost puts back into
    // cannotWithUnknownDeps, yet front still counts as installable and shared as a dependency to
    // install.
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"front"});
    EXPECT_EQ(sorted(plan->cannotWithUnknownDeps), QStringList{"back"});
    EXPECT_EQ(sorted(plan->unknownDeps), QStringList{"ghost"});
    EXPECT_EQ(sorted(plan->needInstallDeps), QStringList{"shared"});
}

TEST_F(InstallCalculationTest, ASharedUnknownIndirectDependencyBlocksBothRequests)
{
    offer("one", "1.0.0", {"middle"});
    offer("two", "1.0.0", {"middle"});
    offer("middle", "1.0.0", {"ghost"});

    const Plan plan = calculate({"one", "two"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->cannotWithUnknownDeps), QStringList({"one", "two"}));
    // middle still counts as a needed dependency with the fixture's default download of 100, which
    // is the whole downloadSize because one and two add nothing.
    EXPECT_EQ(sorted(plan->needInstallDeps), QStringList{"middle"});
    EXPECT_EQ(sorted(plan->unknownDeps), QStringList{"ghost"});
    EXPECT_TRUE(plan->canInstall.isEmpty());
    // Names that cannot be installed count for no size.
    EXPECT_EQ(plan->downloadSize, 100);
}

TEST_F(InstallCalculationTest, ADependencyCanBeBothInstalledClosureAndNeededForAnother)
{
    install("app", "1.0.0", {"codec"});
    offer("codec");
    offer("player", "1.0.0", {"codec"});

    const Plan plan = calculate({"app", "player"});
    ASSERT_TRUE(plan);
    // codec is in app's installed closure and is also needed by player, so it appears in both
    // lists at once.
    EXPECT_EQ(sorted(plan->alreadyInstalledDeps), QStringList{"codec"});
    EXPECT_EQ(sorted(plan->needInstallDeps), QStringList{"codec"});
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"player"});
}

TEST_F(InstallCalculationTest, ACycleEndsAndEveryNameIsAskedOnceInTheWalkAndOnceForItsSize)
{
    offer("ying", "1.0.0", {"yang"}, {.download = 1, .install = 10});
    offer("yang", "1.0.0", {"ying"}, {.download = 2, .install = 20});

    CountingHandler handler(registry);
    // Driving the calculator directly, without the step, lets the handler see every lookup.
    const auto plan = zentor::step::calc_impl::InstallCalculator(&handler).calculate(packageNames({"ying"}));
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"ying"});
    EXPECT_EQ(sorted(plan->needInstallDeps), QStringList{"yang"});
    EXPECT_EQ(plan->downloadSize, 3);
    EXPECT_EQ(plan->installSize, 30);
    // Each name is looked up twice, once when the walk reaches it and once for its size; yang's
    // edge back to ying adds no third lookup. Sizes are 1+2 and 10+20.
    EXPECT_EQ(handler.asked, (QMap<QString, int>{{"ying", 2}, {"yang", 2}}));
}

TEST_F(InstallCalculationTest, RepeatingANameChangesNothing)
{
    offer("tool", "1.0.0", {"helper"});
    offer("helper");
    const Plan once = calculate({"tool"});
    // Requesting the same name twice must give the same lists and sums, so a duplicate is neither
    // listed nor sized twice.
    const Plan twice = calculate({"tool", "tool"});
    ASSERT_TRUE(once && twice);
    EXPECT_EQ(twice->canInstall, once->canInstall);
    EXPECT_EQ(twice->needInstallDeps, once->needInstallDeps);
    EXPECT_EQ(twice->downloadSize, once->downloadSize);
    EXPECT_EQ(twice->installSize, once->installSize);
}

TEST_F(InstallCalculationTest, AnUnknownNameInTheSizesStopsTheSumWithAWarning)
{
    install("app", "1.0.0", {"ghost"}, 4000);
    // Created before the calculation, so the warning emitted during it is recorded.
    const MessageCapture log;
    const Plan plan = calculate({"app"});
    ASSERT_TRUE(plan);
    // ghost is still listed as an installed dependency and a plan is still returned; only the size
    // lookup for it fails and warns.
    EXPECT_EQ(sorted(plan->alreadyInstalledDeps), QStringList{"ghost"});
    EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to get package repository/install info:"));
}

TEST_F(InstallCalculationTest, ALookupErrorEndsTheCalculation)
{
    offerConstrained("strict", zentor::types::DependencyOperator::Equal);
    offer("tool", "1.0.0", {"strict"});

    // tool's walk reaches strict, whose Equal constraint its lookup rejects, so the whole
    // calculation becomes an UnsupportedFeatures error rather than a partial plan.
    const Plan plan = calculate({"tool"});
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), CalculateStep::Error::UnsupportedFeatures);
}

TEST_F(RemovalCalculationTest, DependentsAreFoundThroughOtherInstalledPackages)
{
    install("base");
    install("middle", "1.0.0", {"base"});
    install("top", "1.0.0", {"middle"});
    install("side", "1.0.0", {"base"});
    install("stranger");

    // middle and side depend on base directly and top through middle; stranger depends on nothing
    // and stays out.
    const Plan plan = calculate({}, {"base"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canRemove), QStringList{"base"});
    EXPECT_EQ(sorted(plan->needRemoveDependent), QStringList({"middle", "side", "top"}));
    expectEmptyInstallPart(*plan);
}

TEST_F(RemovalCalculationTest, RequestedDependentsAreRemovedNotListedAsDependents)
{
    install("base");
    install("middle", "1.0.0", {"base"});
    install("top", "1.0.0", {"middle"});

    // middle is itself requested, so it goes to canRemove, leaving only top as a dependent.
    const Plan plan = calculate({}, {"base", "middle"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canRemove), QStringList({"base", "middle"}));
    EXPECT_EQ(sorted(plan->needRemoveDependent), QStringList{"top"});
}

TEST_F(RemovalCalculationTest, OfferedDependentsDoNotCountAndEveryNameFindsItsCategory)
{
    install("base");
    offer("plugin", "1.0.0", {"base"});
    offer("available");
    install("cycle-a", "1.0.0", {"cycle-b"});
    install("cycle-b", "1.0.0", {"cycle-a"});

    // base's only other dependent is the offered plugin, so nothing is listed against it;
    // available is offered but not installed; ghost is neither; cycle-a takes cycle-b along
    // because cycle-b depends on it.
    const Plan plan = calculate({}, {"base", "available", "ghost", "cycle-a"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canRemove), QStringList({"base", "cycle-a"}));
    EXPECT_EQ(sorted(plan->needRemoveDependent), QStringList{"cycle-b"});
    EXPECT_EQ(sorted(plan->notInstalled), QStringList{"available"});
    EXPECT_EQ(sorted(plan->unknownRemovals), QStringList{"ghost"});
}

// The run downloads from the offered entry the plan was made from: the
// newest of each name, for what is asked for and what it needs.
TEST_F(InstallCalculationTest, ThePlanCarriesTheDownloadLocationsOfWhatItInstalls)
{
    offer("tool", "1.0.0", {"helper"});
    offer("tool", "2.0.0", {"helper"});
    offer("helper", "1.1.0");
    install("base");
    offer("base", "9.0.0");

    const Plan plan = calculate({"tool", "base"});
    ASSERT_TRUE(plan);
    // Builds the entry expected for a sample offer, in the URL form of the sample records; 100 is
    // the fixture's default download size.
    const auto planned = [](const QString& name, const QString& version) {
        return PlannedDownload{.url = QUrl("https://repo.example/" + name + "-" + version + ".zentor"),
                               .version = version,
                               .architecture = "any",
                               .downloadSize = 100};
    };
    // tool's planned download is 2.0.0, the newer of its two offers; base is already installed, so
    // a plain install plans no download for it although 9.0.0 is offered.
    EXPECT_EQ(plan->plannedDownloads,
              (QHash<PackageName, PlannedDownload>{{PackageName("tool"), planned("tool", "2.0.0")},
                                                   {PackageName("helper"), planned("helper", "1.1.0")}}));

    // With only the upgrade flag set, the installed base is planned at its offered 9.0.0.
    const Plan upgrade = calculate({}, {}, true);
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->plannedDownloads,
              (QHash<PackageName, PlannedDownload>{{PackageName("base"), planned("base", "9.0.0")}}));
}

// The calculation reads the packages its walk reaches: a record it never
// reaches may be broken. Only a removal asks for the packages that depend on
// an installed one, and only installed ones depend on it: an offered record
// that lists it is not read, an installed one that does not load is a
// corrupted registry.
TEST_F(InstallCalculationTest, RecordsOutsideTheWalkAreNotRead)
{
    install("base");
    offer("tool", "1.0.0", {"base"});
    const int offeredDependent = offer("plugin", "1.0.0", {"base"});
    // Deleting plugin's title row leaves its record unloadable; since plugin is only offered,
    // neither the install of tool nor the removal of base below reads it.
    db.exec(QStringLiteral("DELETE FROM titles WHERE package_id = %1").arg(offeredDependent));

    const Plan plan = calculate({"tool"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"tool"});
    EXPECT_EQ(sorted(plan->alreadyInstalledDeps), QStringList{"base"});

    const Plan removal = calculate({}, {"base"});
    ASSERT_TRUE(removal);
    EXPECT_EQ(sorted(removal->canRemove), QStringList{"base"});
    EXPECT_TRUE(removal->needRemoveDependent.isEmpty());

    const int installedDependent = install("viewer", "1.0.0", {"base"});
    db.exec(QStringLiteral("DELETE FROM titles WHERE package_id = %1").arg(installedDependent));
    // viewer is an installed dependent of base, so the removal reads it, and its unloadable record
    // turns the whole result into CurruptedDatabase.
    const Plan broken = calculate({}, {"base"});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), CalculateStep::Error::CurruptedDatabase);
}
