/*
 * Tests CalculateStep, which computes an install and removal plan against the fixture's registry
 * and reports it through calculated once the event loop runs. The CalculationTest fixture installs
 * and offers packages and runs a calculation to a Plan that holds either the result or a
 * CalculateStep error. The tests cover empty requests, how the install, removal and upgrade
 * calculations share the result, the order of errors, asynchronous delivery, reuse after an error,
 * fatal changes while working, and the naming helpers.
 */
#include "resolve/calculate_step.h"

#include "calculation_fixture.h"

#include <gtest/gtest.h>

using zentor::step::CalculateStep;
using zentor::step::CalculationResult;
using zentor::testing::awaitPlan;
using zentor::testing::packageNames;
using zentor::testing::sorted;

namespace {

using CalculateStepTest = zentor::testing::CalculationTest;
using zentor::testing::Plan;

// True only when all eleven lists are empty and all three sizes are zero.
bool isEmpty(const CalculationResult& plan)
{
    for (const auto* list : {&plan.alreadyInstalled, &plan.alreadyInstalledDeps, &plan.cannotWithUnknownDeps,
                             &plan.needInstallDeps, &plan.canInstall, &plan.unknownDeps, &plan.unknownPackages,
                             &plan.notInstalled, &plan.needRemoveDependent, &plan.canRemove, &plan.unknownRemovals}) {
        if (!list->isEmpty())
            return false;
    }
    return plan.downloadSize == 0 && plan.installSize == 0 && plan.installedSize == 0;
}

} // namespace

TEST_F(CalculateStepTest, NothingRequestedGivesAnEmptyPlan)
{
    // An installed package that nobody asks for adds nothing to the plan.
    install("app");
    const Plan plan = calculate({});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(isEmpty(*plan));
}

TEST_F(CalculateStepTest, BothCalculationsRunIndependentlyOnTheirOwnLists)
{
    install("app");
    offer("tool");
    // "app" is in both lists: the install calculation puts it in alreadyInstalled and the removal
    // puts it in canRemove, so neither sees the other's list.
    const Plan plan = calculate({"tool", "app"}, {"app"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"tool"});
    EXPECT_EQ(sorted(plan->alreadyInstalled), QStringList{"app"});
    EXPECT_EQ(sorted(plan->canRemove), QStringList{"app"});
}

TEST_F(CalculateStepTest, AFailedInstallCalculationSkipsTheRemoval)
{
    // Two installed versions of "twice" corrupt the registry for removal, and the Greater
    // constraint on "strict" is refused as UnsupportedFeatures.
    offerConstrained("strict", zentor::types::DependencyOperator::Greater);
    install("twice", "1.0.0");
    install("twice", "2.0.0");

    // The removal alone would report the corrupted registry.
    const Plan removalOnly = calculate({}, {"twice"});
    ASSERT_FALSE(removalOnly);
    EXPECT_EQ(removalOnly.error(), CalculateStep::Error::CurruptedDatabase);

    const Plan both = calculate({"strict"}, {"twice"});
    ASSERT_FALSE(both);
    // With both lists, the install's error is reported and the removal's is never reached.
    EXPECT_EQ(both.error(), CalculateStep::Error::UnsupportedFeatures);
}

TEST_F(CalculateStepTest, UpgradeReplacesTheInstallAndRemovalCalculations)
{
    install("app", "1.0.0");
    offer("app", "1.0.0");
    // With upgrade set, unknown "ghost" lands in cannotWithUnknownDeps instead of unknownPackages,
    // and installed "app" is not reported as alreadyInstalled.
    const Plan plan = calculate({"ghost", "app"}, {}, true);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->unknownPackages.isEmpty());
    EXPECT_TRUE(plan->alreadyInstalled.isEmpty());
    EXPECT_EQ(sorted(plan->cannotWithUnknownDeps), QStringList{"ghost"});
}

TEST_F(CalculateStepTest, TheResultArrivesFromTheEventLoopAndAbortChangesNothing)
{
    offer("tool");
    CalculateStep step(&registry);
    step.setPackagesToInstall(packageNames({"tool"}));
    bool reported = false;
    QObject::connect(&step, &CalculateStep::calculated, [&] { reported = true; });

    EXPECT_FALSE(step.isWorking());
    step.calculate();
    // calculate returns before reporting; the result only arrives when awaitPlan lets the event
    // loop run.
    EXPECT_FALSE(reported);
    EXPECT_TRUE(step.isWorking());
    step.abort();
    // Aborting a working step neither stops it nor changes the plan it delivers.
    EXPECT_TRUE(step.isWorking());

    const Plan plan = awaitPlan(step);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(reported);
    EXPECT_FALSE(step.isWorking());
    EXPECT_EQ(sorted(plan->canInstall), QStringList{"tool"});
}

TEST_F(CalculateStepTest, AfterAnErrorTheStepIsIdleAndCanRunAgain)
{
    install("twice", "1.0.0");
    install("twice", "2.0.0");
    CalculateStep step(&registry);
    step.setPackagesToRemove(packageNames({"twice"}));
    step.calculate();
    ASSERT_FALSE(awaitPlan(step));
    // A failed run leaves the step idle, so new lists and a new calculate are allowed.
    EXPECT_FALSE(step.isWorking());

    step.setPackagesToRemove(packageNames({"ghost"}));
    step.calculate();
    const Plan plan = awaitPlan(step);
    ASSERT_TRUE(plan);
    EXPECT_EQ(sorted(plan->unknownRemovals), QStringList{"ghost"});
}

TEST_F(CalculateStepTest, ErrorKeyNamesAreTheEnumerationKeys)
{
    EXPECT_EQ(zentor::step::errorKeyName(CalculateStep::Error::CurruptedDatabase), "CurruptedDatabase");
    EXPECT_EQ(zentor::step::errorKeyName(CalculateStep::Error::UnsupportedFeatures), "UnsupportedFeatures");
}

TEST_F(CalculateStepTest, StartingOrChangingAWorkingStepIsFatal)
{
    // Each misuse runs in a death-test child where a started, still working step is changed or
    // started again and must abort with "Already working.".
    const auto startWorkingStep = [this](const auto& misuse) {
        CalculateStep step(&registry);
        step.calculate();
        misuse(step);
    };
    EXPECT_DEATH(startWorkingStep([](CalculateStep& step) { step.calculate(); }), "Already working.");
    EXPECT_DEATH(startWorkingStep([](CalculateStep& step) { step.setUpgrade(true); }), "Already working.");
    EXPECT_DEATH(startWorkingStep([](CalculateStep& step) { step.setPackagesToInstall({}); }), "Already working.");
    EXPECT_DEATH(startWorkingStep([](CalculateStep& step) { step.setPackagesToRemove({}); }), "Already working.");
}

TEST(JoinPackageNames, SeparatesWithCommaAndGivesNullForNone)
{
    // No names give a null string, not merely an empty one; names keep their given order,
    // unsorted.
    EXPECT_TRUE(zentor::step::joinPackageNames({}).isNull());
    EXPECT_EQ(zentor::step::joinPackageNames(packageNames({"one"})), "one");
    EXPECT_EQ(zentor::step::joinPackageNames(packageNames({"b", "a", "c"})), "b, a, c");
}
