#include "step/actions_step.h"
#include "actions_step_fixture.h"
#include "message_capture.h"
#include "qt_printers.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <thread>

namespace zentor::step {
namespace {

using act::ActionResult;
using testing::StepFixture;

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Drives one ActionsStep through the seam and writes down its signals in the
// order a main-thread receiver gets them: "run <package> <kind> <success>",
// "progress <percent>", "reboot <kind>", "finished <allSuccess>",
// "rolled back".
class ActionsStepTest : public StepFixture {
protected:
    ActionsStepTest() { makeStep(); }

    void makeStep()
    {
        step = std::make_unique<ActionsStep>(&registry, installDirectory);
        step->setExecutors(actions.executors());
        QObject::connect(step.get(), &ActionsStep::actionRun, &receiver,
                         [this](const PackageName& package, const ActionName& kind, bool success) {
                             log.append(QStringLiteral("run %1 %2 %3").arg(package, kind, text(success)));
                         });
        QObject::connect(step.get(), &ActionsStep::progress, &receiver,
                         [this](int percent) { log.append(QStringLiteral("progress %1").arg(percent)); });
        QObject::connect(step.get(), &ActionsStep::systemRebootRequested, &receiver,
                         [this](const ActionName& kind) { log.append(QStringLiteral("reboot ") + kind); });
        QObject::connect(step.get(), &ActionsStep::actionsRunFinished, &receiver,
                         [this](bool allSuccess) { log.append(QStringLiteral("finished ") + text(allSuccess)); });
        QObject::connect(step.get(), &ActionsStep::actionsRollbackFinished, &receiver,
                         [this] { log.append(QStringLiteral("rolled back")); });
    }

    bool waitForLog(const QString& entry)
    {
        return waitFor([&] { return log.contains(entry); });
    }

    // The entries of the log that begin with the prefix.
    QStringList logged(const QString& prefix) const { return log.filter(QRegularExpression("^" + prefix)); }

    QObject receiver;
    QStringList log;
    std::unique_ptr<ActionsStep> step;
};

// Phases first (0, 1, 10), then the order of the request, then the order in
// which each package's kinds load; an uninstall runs in the same order.
TEST_F(ActionsStepTest, RunsByPhaseThenRequestThenLoadOrder)
{
    const int a = install("A");
    event(a, "A-event");
    registryValue(a, "A-value");
    service(a, "A-service");
    driver(a, "A.inf");
    const int b = install("B");
    message(b, "B-message");
    registryValue(b, "B-value");
    service(b, "B-service");

    const QStringList order{"win-driver:A.inf",      "win-service:A-service", "win-service:B-service",
                            "debug-message:B-message", "win-registry:A-value", "win-registry:B-value",
                            "win-set-event:A-event"};
    for (const bool uninstall : {false, true}) {
        SCOPED_TRACE(uninstall ? "uninstall" : "install");
        makeStep();
        step->setUpgrade(true);
        log.clear();
        const QStringList before = actions.calls();
        if (uninstall)
            step->runUninstallActions(QVector<PackageName>{PackageName("A"), PackageName("B")});
        else
            step->runInstallActions(QVector<PackageName>{PackageName("A"), PackageName("B")});
        EXPECT_TRUE(step->isWorking());
        ASSERT_TRUE(waitForLog("finished true"));
        EXPECT_FALSE(step->isWorking());

        QStringList expected;
        for (const QString& label : order)
            expected.append((uninstall ? "uninstall-upgrade " : "install ") + label);
        EXPECT_EQ(actions.calls().mid(before.size()), expected);
        EXPECT_EQ(logged("run"), (QStringList{"run A win-driver true", "run A win-service true",
                                              "run B win-service true", "run B debug-message true",
                                              "run A win-registry true", "run B win-registry true",
                                              "run A win-set-event true"}));
        EXPECT_EQ(logged("progress"), (QStringList{"progress 14", "progress 28", "progress 42", "progress 57",
                                                   "progress 71", "progress 85", "progress 100"}));
        EXPECT_EQ(log.last(), "finished true");
        EXPECT_EQ(step->executedActions().size(), 7);
    }
}

// A filtered action is reported as run with success, counts for progress,
// runs nothing and is not executed; the skip filter wins.
TEST_F(ActionsStepTest, AppliesTheRunOnlyAndSkipFilters)
{
    const int a = install("A");
    service(a, "A-service");
    registryValue(a, "A-value");
    const int b = install("B");
    registryValue(b, "B-value");

    using act::ActionSpec;
    const struct {
        const char* name;
        std::optional<ActionSpec> runOnly;
        std::optional<ActionSpec> skip;
        QStringList calls;
    } cases[] = {
        {.name = "no filter", .runOnly = {}, .skip = {},
         .calls = {"install win-service:A-service", "install win-registry:A-value", "install win-registry:B-value"}},
        {.name = "run-only kind", .runOnly = ActionSpec{{"win-registry"}, {}, {}}, .skip = {},
         .calls = {"install win-registry:A-value", "install win-registry:B-value"}},
        {.name = "run-only and skip package", .runOnly = ActionSpec{{"win-registry"}, {}, {}},
         .skip = ActionSpec{{}, {"A"}, {}}, .calls = {"install win-registry:B-value"}},
        {.name = "skip pair", .runOnly = {}, .skip = ActionSpec{{}, {}, {{"B", {"win-registry"}}}},
         .calls = {"install win-service:A-service", "install win-registry:A-value"}},
        {.name = "skip wins", .runOnly = ActionSpec{{}, {"A"}, {}}, .skip = ActionSpec{{"win-service"}, {}, {}},
         .calls = {"install win-registry:A-value"}},
        {.name = "nothing matches", .runOnly = ActionSpec{{"win-driver"}, {}, {}}, .skip = {}, .calls = {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        makeStep();
        step->setRunOnlyActions(each.runOnly);
        step->setSkipActions(each.skip);
        log.clear();
        const int before = actions.calls().size();
        step->runInstallActions(QVector<PackageName>{PackageName("A"), PackageName("B")});
        ASSERT_TRUE(waitForLog("finished true"));
        EXPECT_EQ(actions.calls().mid(before), each.calls);
        EXPECT_EQ(logged("run"), (QStringList{"run A win-service true", "run A win-registry true",
                                              "run B win-registry true"}));
        EXPECT_EQ(logged("progress"), (QStringList{"progress 33", "progress 66", "progress 100"}));
        EXPECT_EQ(step->executedActions().size(), each.calls.size());
    }
}

// A failure asks for a restart and fails the batch but stops nothing; a
// restart request with success only asks. The request comes first.
TEST_F(ActionsStepTest, ReportsFailuresAndRestartRequestsInOrder)
{
    const int a = install("A");
    driver(a, "A.inf");
    service(a, "A-service");
    message(a, "A-message");
    actions.setResult("win-driver:A.inf", ActionResult{true, true});
    actions.setResult("win-service:A-service", ActionResult{false, false});

    const MessageCapture messages;
    step->runInstallActions(PackageName("A"));
    ASSERT_TRUE(waitForLog("finished false"));
    EXPECT_EQ(log, (QStringList{"reboot win-driver", "run A win-driver true", "progress 33",
                                "reboot win-service", "run A win-service false", "progress 66",
                                "run A debug-message true", "progress 100", "finished false"}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Action failed: \"win-service\" from package \"A\""));
    EXPECT_EQ(step->executedActions(),
              (QSet<QPair<PackageName, ActionName>>{{PackageName("A"), ActionName("win-driver")},
                                                    {PackageName("A"), ActionName("win-service")},
                                                    {PackageName("A"), ActionName("debug-message")}}));
}

// Nothing to run, and names that do not resolve, end the request before the
// call returns; one unknown name drops the whole batch.
TEST_F(ActionsStepTest, FinishesAtOnceWhenNothingRunsOrANameDoesNotResolve)
{
    const int a = install("A");
    driver(a, "A.inf");
    install("empty");
    const int twice = install("twice");
    recorder.installPackage("twice");
    message(twice, "never");

    const struct {
        QVector<PackageName> packages;
        QString finished;
    } cases[] = {
        {.packages = {}, .finished = "finished true"},
        {.packages = {PackageName("empty")}, .finished = "finished true"},
        {.packages = {PackageName("A"), PackageName("unknown")}, .finished = "finished false"},
        {.packages = {PackageName("twice")}, .finished = "finished false"},
        {.packages = {PackageName("a")}, .finished = "finished false"},
    };
    for (const auto& each : cases) {
        const MessageCapture messages;
        log.clear();
        step->runUninstallActions(each.packages);
        EXPECT_EQ(log, QStringList{each.finished});
        EXPECT_FALSE(step->isWorking());
        EXPECT_EQ(messages.contains(QtDebugMsg, "No actions to run."), each.finished == "finished true");
    }
    EXPECT_TRUE(actions.calls().isEmpty());
    EXPECT_TRUE(step->executedActions().isEmpty());
}

// What the run-actions command does: the next request from inside the
// receiver of the previous finish. The worker was joined before that, so the
// request starts at once, and one without actions finishes inside the call.
TEST_F(ActionsStepTest, TakesTheNextRequestFromInsideAFinishReceiver)
{
    const int a = install("A");
    message(a, "A-message");
    install("empty");

    QStringList queue{"A", "empty", "empty", "A"};
    int depth = 0;
    int deepest = 0;
    QObject::connect(step.get(), &ActionsStep::actionsRunFinished, &receiver, [&](bool) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (!queue.isEmpty())
            step->runInstallActions(PackageName(queue.takeFirst()));
        --depth;
    });
    step->runInstallActions(PackageName(queue.takeFirst()));
    ASSERT_TRUE(waitFor([&] { return queue.isEmpty() && !step->isWorking(); }));
    EXPECT_EQ(logged("finished").size(), 4);
    EXPECT_EQ(actions.calls(), (QStringList{"install debug-message:A-message", "install debug-message:A-message"}));
    // The two empty ones finished inside the receiver that asked for them.
    EXPECT_EQ(deepest, 3);
}

// Requests made while a batch runs form one more batch; only its result is
// reported, once.
TEST_F(ActionsStepTest, RunsRequestsMadeDuringABatchAsTheNextBatch)
{
    const int a = install("A");
    message(a, "A-message");
    service(a, "A-service");
    const int b = install("B");
    message(b, "B-message");
    actions.setResult("win-service:A-service", ActionResult{false, false});

    for (const bool secondFails : {false, true}) {
        SCOPED_TRACE(secondFails ? "second fails" : "first fails");
        log.clear();
        actions.hold("debug-message:A-message");
        step->runInstallActions(PackageName("A"));
        actions.waitUntilHeld();
        step->runInstallActions(QVector<PackageName>{PackageName(secondFails ? "A" : "B")});
        step->runUninstallActions(PackageName("B"));
        actions.release();
        ASSERT_TRUE(waitFor([&] { return !step->isWorking(); }));
        EXPECT_EQ(logged("finished"), QStringList{"finished " + text(!secondFails)});
    }
    EXPECT_EQ(actions.calls().mid(0, 5),
              (QStringList{"install win-service:A-service", "install debug-message:A-message",
                           "install debug-message:B-message", "uninstall debug-message:B-message",
                           "install win-service:A-service"}));
}

TEST_F(ActionsStepTest, AbortBeforeAnythingRanEndsAtOnceAndForGood)
{
    const int a = install("A");
    message(a, "A-message");

    const MessageCapture messages;
    step->abort();
    EXPECT_EQ(log, QStringList{"rolled back"});
    EXPECT_TRUE(messages.contains(QtDebugMsg, "No actions to roll back."));

    step->runInstallActions(PackageName("A"));
    step->abort();
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList{"rolled back"});
    EXPECT_FALSE(step->isWorking());
    EXPECT_TRUE(actions.calls().isEmpty());
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Step is aborted, actions start rejected."));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Already aborted."));
}

// Every executed action is undone in the order it ran, failed ones too: an
// install by its uninstall with the step's upgrade flag, an uninstall by its
// install. No filter applies and nothing but the end is reported.
TEST_F(ActionsStepTest, AbortAfterABatchUndoesEveryActionInTheOrderItRan)
{
    const int a = install("A");
    registryValue(a, "A-value");
    driver(a, "A.inf");
    const int b = install("B");
    message(b, "B-message");
    actions.setResult("win-driver:A.inf", ActionResult{false, false});

    for (const bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade ? "upgrade" : "no upgrade");
        makeStep();
        step->setUpgrade(upgrade);
        log.clear();
        step->runInstallActions(PackageName("A"));
        ASSERT_TRUE(waitForLog("finished false"));
        step->runUninstallActions(PackageName("B"));
        ASSERT_TRUE(waitForLog("finished true"));
        // Filters set now would exclude everything; the rollback ignores them.
        step->setRunOnlyActions(act::ActionSpec{{"win-service"}, {}, {}});
        step->setSkipActions(act::ActionSpec{{}, {"A", "B"}, {}});

        const int before = actions.calls().size();
        log.clear();
        step->abort();
        EXPECT_TRUE(step->isWorking());
        ASSERT_TRUE(waitForLog("rolled back"));
        EXPECT_FALSE(step->isWorking());
        const QString undoInstall = upgrade ? "uninstall-upgrade " : "uninstall ";
        EXPECT_EQ(actions.calls().mid(before),
                  (QStringList{undoInstall + "win-driver:A.inf", undoInstall + "win-registry:A-value",
                               "install debug-message:B-message"}));
        EXPECT_EQ(log, QStringList{"rolled back"});
    }
}

// abort() waits for the action in hand, which gets no report and is undone
// with the ones before it; the batch reports no end.
TEST_F(ActionsStepTest, AbortDuringAnActionWaitsForItAndUndoesIt)
{
    const int a = install("A");
    message(a, "first");
    message(a, "second");
    message(a, "third");
    actions.hold("debug-message:second");
    step->runInstallActions(PackageName("A"));
    actions.waitUntilHeld();
    {
        const MessageCapture messages;
        const testing::ReleaseOnAbort release(actions);
        step->abort();
    }
    ASSERT_TRUE(waitForLog("rolled back"));
    QCoreApplication::processEvents();
    EXPECT_EQ(actions.calls(), (QStringList{"install debug-message:first", "install debug-message:second",
                                            "uninstall debug-message:first", "uninstall debug-message:second"}));
    // Only the first action's report, sent before the abort, arrives.
    EXPECT_EQ(log, (QStringList{"run A debug-message true", "progress 33", "rolled back"}));
}

// A batch's end that was already on its way when the abort came still
// arrives: it waits for the rollback and reports the batch.
TEST_F(ActionsStepTest, ACompletionPostedBeforeTheAbortStillReports)
{
    const int a = install("A");
    message(a, "first");
    message(a, "second");
    actions.setResult("debug-message:second", ActionResult{false, false});

    // The step's third queued call is the batch's end: abort just before it.
    struct AbortBeforeTheEnd : QObject {
        ActionsStep* step = nullptr;
        int calls = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MetaCall && ++calls == 3)
                step->abort();
            return false;
        }
    } filter;
    filter.step = step.get();
    step->installEventFilter(&filter);

    step->runInstallActions(PackageName("A"));
    ASSERT_TRUE(waitForLog("rolled back"));
    EXPECT_EQ(log, (QStringList{"run A debug-message true", "progress 50", "reboot debug-message",
                                "run A debug-message false", "progress 100", "finished false", "rolled back"}));
    EXPECT_EQ(actions.calls(), (QStringList{"install debug-message:first", "install debug-message:second",
                                            "uninstall debug-message:first", "uninstall debug-message:second"}));
}

// Going away while a batch runs lets the batch end; nothing is undone.
TEST_F(ActionsStepTest, DestructionLetsTheRunningBatchFinish)
{
    const int a = install("A");
    message(a, "first");
    message(a, "second");
    actions.hold("debug-message:first");
    step->runInstallActions(PackageName("A"));
    actions.waitUntilHeld();
    std::thread releaser([this] { actions.release(); });
    step.reset();
    releaser.join();
    EXPECT_EQ(actions.calls(), (QStringList{"install debug-message:first", "install debug-message:second"}));
}

} // namespace
} // namespace zentor::step
