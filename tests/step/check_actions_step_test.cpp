#include "step/check_actions_step.h"
#include "actions_step_fixture.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "script_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zentor::step {
namespace {

using testing::StepFixture;

// Writes down the step's signals as a main-thread receiver gets them:
// "checked <package>/<action id> <success>" and "finished <success>".
class CheckActionsStepTest : public StepFixture {
protected:
    CheckActionsStepTest() { makeStep(installDirectory); }

    void makeStep(const QString& directory, bool scripted = true)
    {
        step = std::make_unique<CheckActionsStep>(&registry, directory);
        if (scripted)
            step->setChecker(actions.checker());
        QObject::connect(step.get(), &CheckActionsStep::actionChecked, &receiver,
                         [this](const ActionIdentifier& action, bool success) {
                             log.append(QStringLiteral("checked %1/%2 %3")
                                            .arg(action.package)
                                            .arg(action.actionId)
                                            .arg(success ? "true" : "false"));
                         });
        QObject::connect(step.get(), &CheckActionsStep::actionsCheckFinished, &receiver, [this](bool success) {
            log.append(success ? QStringLiteral("finished true") : QStringLiteral("finished false"));
        });
    }

    bool waitForFinish()
    {
        return waitFor([&] { return !log.filter("finished").isEmpty(); });
    }

    QObject receiver;
    QStringList log;
    std::unique_ptr<CheckActionsStep> step;
};

// Each action is reported with its package and row id, so two of one kind
// stay apart; an invalid one does not make the check fail.
TEST_F(CheckActionsStepTest, ReportsEveryActionByPackageAndRowId)
{
    const int a = install("A");
    const int first = message(a, "first");
    const int second = message(a, "second");
    const int b = install("B");
    const int bService = service(b, "B-service");
    actions.setValid("debug-message:second", false);

    const MessageCapture messages;
    step->checkActions(QVector<PackageName>{PackageName("A"), PackageName("B")});
    EXPECT_TRUE(step->isWorking());
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(step->isWorking());
    EXPECT_EQ(log, (QStringList{QStringLiteral("checked A/%1 true").arg(first),
                                QStringLiteral("checked A/%1 false").arg(second),
                                QStringLiteral("checked B/%1 true").arg(bService), "finished true"}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Action invalid: \"debug-message\" from package \"A\""));
}

// The actions of all packages are read together: each is still reported
// with its own package, in the order the names were asked for, and a package
// that was not asked for is not checked.
TEST_F(CheckActionsStepTest, ReportsTheActionsOfThePackagesAskedInTheirOrder)
{
    const int a = install("A");
    const int aMessage = message(a, "A-message");
    message(install("not asked"), "other");
    const int b = install("B");
    const int bService = service(b, "B-service");
    const int bMessage = message(b, "B-message");

    step->checkActions(QVector<PackageName>{PackageName("B"), PackageName("A")});
    ASSERT_TRUE(waitForFinish());
    EXPECT_EQ(log, (QStringList{QStringLiteral("checked B/%1 true").arg(bService),
                                QStringLiteral("checked B/%1 true").arg(bMessage),
                                QStringLiteral("checked A/%1 true").arg(aMessage), "finished true"}));
}

TEST_F(CheckActionsStepTest, FinishesAtOnceWithoutActions)
{
    install("A");
    const MessageCapture messages;
    step->checkActions(PackageName("A"));
    EXPECT_EQ(log, QStringList{"finished true"});
    EXPECT_TRUE(messages.contains(QtDebugMsg, "No actions to run."));
    step->checkActions(QVector<PackageName>{});
    EXPECT_EQ(log, (QStringList{"finished true", "finished true"}));
}

// A package that is not installed exactly once, or whose actions cannot be
// read, makes the whole check impossible: it fails at once, and the step
// takes no further request.
TEST_F(CheckActionsStepTest, FailsAndStopsWhenThePackagesCannotBeRead)
{
    const int a = install("A");
    message(a, "A-message");
    install("twice");
    install("twice");

    const struct {
        const char* name;
        QVector<PackageName> packages;
        bool dropTable;
    } cases[] = {
        {.name = "not installed", .packages = {PackageName("A"), PackageName("unknown")}, .dropTable = false},
        {.name = "installed twice", .packages = {PackageName("twice")}, .dropTable = false},
        {.name = "unreadable actions", .packages = {PackageName("A")}, .dropTable = true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        makeStep(installDirectory);
        log.clear();
        if (each.dropTable)
            scratch.raw().exec("drop table win_service_actions");
        const MessageCapture messages;
        step->checkActions(each.packages);
        EXPECT_EQ(log, QStringList{"finished false"});
        EXPECT_TRUE(messages.contains(QtCriticalMsg, "Registry is invalid"));
        EXPECT_FALSE(step->isWorking());

        step->checkActions(PackageName("A"));
        QCoreApplication::processEvents();
        EXPECT_EQ(log, QStringList{"finished false"});
        EXPECT_TRUE(messages.contains(QtWarningMsg, "Step is aborted."));
    }
    EXPECT_TRUE(actions.calls().isEmpty());
}

// Names that come during a run are checked after it; one end for both.
TEST_F(CheckActionsStepTest, ChecksNamesThatComeDuringARunAfterIt)
{
    const int a = install("A");
    message(a, "A-message");
    const int b = install("B");
    message(b, "B-message");

    actions.hold("debug-message:A-message");
    step->checkActions(PackageName("A"));
    actions.waitUntilHeld();
    step->checkActions(PackageName("B"));
    actions.release();
    ASSERT_TRUE(waitFor([&] { return !step->isWorking(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(actions.calls(), (QStringList{"check debug-message:A-message", "check debug-message:B-message"}));
    EXPECT_EQ(log.filter("finished"), QStringList{"finished true"});
    EXPECT_EQ(log.last(), "finished true");
}

TEST_F(CheckActionsStepTest, AbortStopsAfterTheCheckInHandWithoutAnEnd)
{
    const int a = install("A");
    message(a, "first");
    message(a, "second");
    actions.hold("debug-message:first");
    step->checkActions(PackageName("A"));
    actions.waitUntilHeld();
    const MessageCapture messages;
    {
        const testing::ReleaseOnAbort release(actions);
        step->abort();
    }
    step->abort();
    QCoreApplication::processEvents();
    EXPECT_FALSE(step->isWorking());
    EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();
    EXPECT_EQ(actions.calls(), QStringList{"check debug-message:first"});
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Already aborted."));
}

// The real checks: kinds without one are valid without anything being run,
// a program's check accepts exit code 0 alone, and a kind whose check this
// system cannot make yet is never valid.
TEST_F(CheckActionsStepTest, ChecksEachKindByItsOwnRule)
{
    const testing::ScriptDir programs;
    programs.write("tool", "exit \"$1\"");
    makeStep(programs.path(), false);

    const int a = install("A");
    const int message = this->message(a, "note");
    const int event = this->event(a, "ready");
    auto program = [&](const char* checkArgs, const char* path = "InstallDirectory/tool") {
        registry::RunExecutableActionRow row;
        row.path = QString::fromLatin1(path);
        row.install_args = QStringLiteral("[]");
        row.uninstall_args = QStringLiteral("[]");
        row.success_exit_codes = QStringLiteral("[0,42]");
        row.check_args = QString::fromLatin1(checkArgs);
        return recorder.record(a, row);
    };
    // Not even there: running it would fail.
    const int withoutCheck = program("[]", "InstallDirectory/missing");
    const int exitsZero = program(R"(["0"])");
    const int exits42 = program(R"(["42"])");
    const int driver = this->driver(a, "x.inf");

    step->checkActions(PackageName("A"));
    ASSERT_TRUE(waitForFinish());
    const auto entry = [](int id, bool valid) {
        return QStringLiteral("checked A/%1 %2").arg(id).arg(valid ? "true" : "false");
    };
    EXPECT_EQ(log, (QStringList{entry(driver, false), entry(event, true), entry(withoutCheck, true),
                                entry(exitsZero, true), entry(exits42, false), entry(message, true),
                                "finished true"}));
}

TEST(ActionIdentifier, PrintsPackageAndIdWithoutBlanks)
{
    QString text;
    QDebug(&text) << ActionIdentifier{PackageName("suite-core"), 17};
    EXPECT_EQ(text, "\"suite-core/17\" ");
}

} // namespace
} // namespace zentor::step
