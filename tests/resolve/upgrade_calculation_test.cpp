/*
 * Tests the upgrade mode of the calculation step. Each installed package with a newer offered
 * version goes into the plan, followed by what the new versions newly need, and the old versions
 * are listed for removal. The fixture's install and offer fill the registry and the offered
 * repository. upgrade calls calculate with the upgrade flag set, adding any named installs and
 * removals. The plan reports installable and removable names, blocked names, unknown dependencies,
 * and download and install sizes. A registry that cannot be fully read fails the whole
 * calculation.
 */
#include "calculation_fixture.h"
#include "failing_reads.h"
#include "message_capture.h"

#include <gtest/gtest.h>

using zentor::step::CalculationResult;
using zentor::testing::sorted;

using zentor::testing::Plan;

namespace {

class UpgradeCalculationTest : public zentor::testing::CalculationTest {
protected:
    // The third argument of calculate selects upgrade mode. The two lists name packages to install
    // or remove on top of the upgrade.
    Plan upgrade(const QStringList& toInstall = {}, const QStringList& toRemove = {})
    {
        return calculate(toInstall, toRemove, true);
    }
};

} // namespace

TEST_F(UpgradeCalculationTest, NothingNewerGivesAnEmptyPlan)
{
    install("app", "1.2.0");
    install("lib", "2.0.0");
    offer("app", "1.2.0");
    // An offered version older than the installed one is no upgrade, and an offered package that
    // is not installed is not pulled in.
    offer("lib", "1.9.0");
    offer("unrelated", "5.0.0");

    const Plan plan = upgrade();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->canInstall.isEmpty());
    EXPECT_TRUE(plan->canRemove.isEmpty());
    EXPECT_TRUE(plan->cannotWithUnknownDeps.isEmpty());
    EXPECT_TRUE(plan->unknownDeps.isEmpty());
    EXPECT_EQ(plan->downloadSize, 0);
    EXPECT_EQ(plan->installSize, 0);
}

// Installed packages read part way would leave the rest out of the upgrade,
// which would then look complete.
TEST_F(UpgradeCalculationTest, InstalledPackagesThatCannotAllBeReadAreACorruptedDatabase)
{
    install("app", "1.0.0");
    install("lib", "1.0.0");
    offer("app", "1.1.0");
    offer("lib", "1.0.1");
    // Makes the row of lib in the packages table unreadable, so only part of the installed
    // packages can be read. The calculation must fail with the database error and a warning, not
    // give a smaller plan.
    zentor::testing::failReadingRows(db, "packages", "name", "lib");

    const MessageCapture log;
    const Plan plan = upgrade();
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), zentor::step::CalculateStep::Error::CurruptedDatabase);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Registry could not be read:"));
}

TEST_F(UpgradeCalculationTest, NewerVersionsComeFirstThenWhatTheyNewlyNeed)
{
    install("app", "1.0.0", {}, 600);
    install("lib", "1.0.0", {}, 50);
    offer("app", "1.1.0", {"codec", "lib"}, {.download = 10, .install = 1000});
    offer("lib", "1.0.1", {}, {.download = 1, .install = 100});
    offer("codec", "3.0.0", {}, {.download = 2, .install = 20});

    const Plan plan = upgrade();
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->canInstall.size(), 3);
    // The two upgrades come first, in either order, then codec, which only the new app needs. lib
    // is not listed twice although app also needs it.
    EXPECT_EQ(sorted(plan->canInstall.mid(0, 2)), QStringList({"app", "lib"}));
    EXPECT_EQ(plan->canInstall.at(2), "codec");
    EXPECT_EQ(sorted(plan->canRemove), QStringList({"app", "lib"}));
    // Download sizes of the three offered packages: 10 + 1 + 2 = 13.
    EXPECT_EQ(plan->downloadSize, 13);
    // The install size is the offered sizes, 1000 + 100 + 20 = 1120, less the installed sizes of
    // the versions replaced, 600 + 50 = 650, giving 470.
    EXPECT_EQ(plan->installSize, 1120 - 650);
    EXPECT_EQ(plan->installedSize, 0);
    EXPECT_TRUE(plan->alreadyInstalled.isEmpty());
    EXPECT_TRUE(plan->notInstalled.isEmpty());
}

TEST_F(UpgradeCalculationTest, UnknownOfferedSizesAddNothing)
{
    install("app", "1.0.0", {}, 600);
    offer("app", "1.1.0", {"codec"}, {.download = std::nullopt, .install = std::nullopt});
    offer("codec", "3.0.0", {}, {.download = 2, .install = 20});

    const Plan plan = upgrade();
    ASSERT_TRUE(plan);
    // app's unknown sizes count as zero. Only codec's 2 is downloaded, and the install size, 20
    // minus app's installed 600, is negative.
    EXPECT_EQ(plan->downloadSize, 2);
    EXPECT_EQ(plan->installSize, 20 - 600);
}

TEST_F(UpgradeCalculationTest, NewerIsDecidedBySemanticVersionPrecedence)
{
    struct Case {
        QString installed;
        QString offered;
        bool newer;
    };
    // Each pair gets its own package, so one plan checks them all. A pre-release ranks below its
    // release, and a longer pre-release with equal leading identifiers ranks higher. Numeric parts
    // compare as numbers, and build metadata after + does not make a version newer.
    const Case cases[] = {
        {.installed = "1.2.3", .offered = "1.2.3-beta", .newer = false},
        {.installed = "1.2.3-beta", .offered = "1.2.3", .newer = true},
        {.installed = "1.0.0-alpha", .offered = "1.0.0-alpha.1", .newer = true},
        {.installed = "1.9.0", .offered = "1.10.0", .newer = true},
        {.installed = "1.0.0", .offered = "1.0.0+build.7", .newer = false},
        {.installed = "2.0.0", .offered = "10.0.0", .newer = true},
    };
    int round = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("pkg%1").arg(++round);
        install(name, c.installed);
        offer(name, c.offered);
    }
    const Plan plan = upgrade();
    ASSERT_TRUE(plan);
    round = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("pkg%1").arg(++round);
        // canRemove holds an installed package only when it is being upgraded, so membership tells
        // whether the offer counted as newer.
        EXPECT_EQ(plan->canRemove.contains(zentor::PackageName(name)), c.newer)
            << c.installed.toStdString() << " -> " << c.offered.toStdString();
    }
}

TEST_F(UpgradeCalculationTest, AVersionThatIsNotSemanticIsNotNewerAndIsLogged)
{
    install("odd", "1.0.0");
    offer("odd", "2.0");
    install("older", "1.0");
    offer("older", "2.0.0");
    install("fine", "1.0.0");
    offer("fine", "1.0.1");

    const MessageCapture log;
    const Plan plan = upgrade();
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canRemove), QStringList{"fine"});
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"fine"});
    // An installed version that is none; an offered one is not even taken.
    EXPECT_TRUE(log.contains(QtWarningMsg, "\"1.0\""));
    // The offered 2.0 of odd is dropped without a warning. Only older's installed 1.0 is logged,
    // and neither odd nor older is upgraded.
    EXPECT_FALSE(log.contains(QtWarningMsg, "\"2.0\""));
    EXPECT_TRUE(log.contains(QtWarningMsg, "is not a semantic version"));
}

TEST_F(UpgradeCalculationTest, AnUnofferedDependencyBlocksTheUpgradeThatNeedsIt)
{
    install("app", "1.0.0");
    offer("app", "2.0.0", {"plugin"});
    offer("plugin", "1.0.0", {"ghost"});

    const Plan plan = upgrade();
    ASSERT_TRUE(plan);
    // ghost is offered nowhere, so plugin, which needs it, and app, whose new version needs
    // plugin, are all blocked. Nothing of the chain is installed or removed.
    EXPECT_EQ(sorted(plan->cannotWithUnknownDeps), QStringList({"app", "ghost", "plugin"}));
    EXPECT_EQ(sorted(plan->unknownDeps), QStringList{"ghost"});
    EXPECT_TRUE(plan->canInstall.isEmpty());
    EXPECT_TRUE(plan->canRemove.isEmpty());
}

TEST_F(UpgradeCalculationTest, AnInstalledPackageNoLongerOfferedCannotBeUpgraded)
{
    install("retired", "1.0.0");
    install("current", "1.0.0");
    offer("current", "1.1.0");

    const Plan plan = upgrade();
    ASSERT_TRUE(plan);
    // retired is installed but offered nowhere, so it is blocked, while current is upgraded
    // regardless.
    EXPECT_EQ(sorted(plan->cannotWithUnknownDeps), QStringList{"retired"});
    // It was asked for, so it is no unknown dependency.
    EXPECT_TRUE(plan->unknownDeps.isEmpty());
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"current"});
}

TEST_F(UpgradeCalculationTest, RequestedNamesJoinAndRemovalsLeaveTheWalkButStayInTheRemovals)
{
    install("app", "1.0.0");
    offer("app", "2.0.0");
    install("doomed", "1.0.0");
    offer("doomed", "2.0.0");
    offer("extra", "1.0.0", {"app"});

    // extra is requested and needs app, which is upgraded anyway; brand-new is offered nowhere and
    // is blocked. doomed is removed rather than upgraded although 2.0.0 is offered, and
    // never-there is not installed.
    const Plan plan = upgrade({"extra", "brand-new"}, {"doomed", "never-there"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canInstall), QStringList({"app", "extra"}));
    EXPECT_EQ(sorted(plan->cannotWithUnknownDeps), QStringList{"brand-new"});
    ASSERT_EQ(plan->canRemove.size(), 3);
    // canRemove lists the upgraded app's old version first, then the requested removals in the
    // order given, including the one that is not installed.
    EXPECT_EQ(plan->canRemove.at(0), "app");
    EXPECT_EQ(plan->canRemove.mid(1), zentor::testing::packageNames({"doomed", "never-there"}));
}

TEST_F(UpgradeCalculationTest, ADependencyCycleEnds)
{
    install("ying", "1.0.0");
    offer("ying", "2.0.0", {"yang"});
    offer("yang", "1.0.0", {"ying"});

    const Plan plan = upgrade();
    ASSERT_TRUE(plan);
    // The walk stops at ying when yang leads back to it, giving ying then yang, once each. Only
    // ying was installed, so only ying is removed.
    EXPECT_EQ(plan->canInstall, zentor::testing::packageNames({"ying", "yang"}));
    EXPECT_EQ(sorted(plan->canRemove), QStringList{"ying"});
}
