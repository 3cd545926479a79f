/*
 * Drives the task runner program through the tasks the product registers, against the test run's
 * own system root, at moments the tests set with --now and a boot id. A postponed upgrade leaves
 * one task that should finish the upgrade after the next start, or stay once it fails; a
 * self-upgrade leaves one task that removes the old installation folder. Each test calls
 * runTaskRunner, then checks the installed packages, the records left under the system root, and
 * the runner's stderr. The runner runs tasks as root, so every test skips for other users.
 */
#include "package_postponement.h"
#include "self_installation.h"
#include "task_runner_support.h"

#include "runner/interactive_run.h"
#include "scratch_database.h"
#include "schtasks/schtasks.h"
#include "scoped_environment.h"
#include "util/command_line.h"
#include "winsim/system_root.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>
#include <unistd.h>

namespace zentor::support {
namespace {

// Creates missing parent folders first; the content is always "kept".
void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("kept");
}

// The tasks run as the local system account, which only root can be.
class TaskRunnerPostponement : public PackagePostponement {
protected:
    // The skip comes before the base SetUp, so no postponement is prepared when the test will not
    // run.
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the runner runs the tasks as root";
        PackagePostponement::SetUp();
    }

    // Counts rows in the operation history table, so that a test can check whether a runner pass
    // added one.
    int historyRows() const
    {
        return testing::ScratchDatabase::attach(installPath("zentor.registry")).count("pkg_operation_history");
    }
};

TEST_F(TaskRunnerPostponement, AnUpgradePostponedOverAHeldFileFinishesAfterTheNextStart)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    ASSERT_EQ(taskRecords(runner).size(), 1);

    // One hour later but with no boot id, so still in the same start: the task must not run, the
    // old version stays, and its record stays.
    const RunResult sameBoot = runTaskRunner(runner, momentOptions(QDateTime::currentDateTime().addSecs(3600)));
    EXPECT_EQ(sameBoot.exitCode, 0) << sameBoot.standardError.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    EXPECT_EQ(taskRecords(runner).size(), 1);

    // The machine has restarted: nothing holds the file any more.
    holder->release();
    // nextBoot carries a boot id, so the runner sees a new start and runs the task.
    const RunResult continued = runTaskRunner(runner, nextBoot());

    EXPECT_EQ(continued.exitCode, 0) << continued.standardError.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
    EXPECT_FALSE(QFileInfo::exists(installPath("app/app.txt")));
    EXPECT_TRUE(QFileInfo::exists(installPath("app/app2.txt")));
    // Both tables that hold the postponed plan are emptied once the plan is done.
    EXPECT_EQ(storedRows("postponed_pkg_operations") + storedRows("postponed_pkg_to_install"), 0);
    EXPECT_EQ(lastRun()["result"], "success");
    EXPECT_TRUE(taskRecords(runner).isEmpty());
    EXPECT_TRUE(continued.standardError.contains("has succeeded and is deleted")) << continued.standardError.toStdString();
}

TEST_F(TaskRunnerPostponement, AFailedContinuedRunKeepsItsTaskWithTheResultUntilItExpires)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    // A file already at the new version's path makes the continued upgrade fail.
    writeFile(installPath("app/app2.txt")); // in the way of the new version
    const QStringList moment = nextBoot();

    const RunResult failed = runTaskRunner(runner, moment);

    EXPECT_EQ(failed.exitCode, 0) << failed.standardError.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    EXPECT_EQ(lastRun()["result"], "failure");
    QList<QJsonObject> records = taskRecords(runner);
    ASSERT_EQ(records.size(), 1);
    // The failed run is recorded in the task: result 1, the moment's time, and its boot id.
    EXPECT_EQ(records[0]["lastRunResult"].toInt(), 1);
    // moment is {"--now", time, "--boot-id", …}, so moment[1] is the ISO time text that the runner
    // stored.
    EXPECT_EQ(records[0]["lastRunTime"].toString(), moment[1]);
    EXPECT_EQ(records[0]["lastRunBootId"].toString(), "e2e-next-boot");

    // Once in a start.
    const RunResult again = runTaskRunner(runner, moment);
    EXPECT_FALSE(again.standardError.contains("Running the task")) << again.standardError.toStdString();
    EXPECT_EQ(taskRecords(runner), records);

    const QDateTime expired = endBoundary(records[0]).addSecs(10);
    // Ten seconds past the task's end, with the start an hour earlier under the same id, so this
    // is not a new start; the runner deletes the task as expired.
    const RunResult late = runTaskRunner(runner, momentOptions(expired, "e2e-next-boot", expired.addSecs(-3600)));
    EXPECT_EQ(late.exitCode, 0) << late.standardError.toStdString();
    EXPECT_TRUE(taskRecords(runner).isEmpty());
    EXPECT_TRUE(late.standardError.contains("has expired and is deleted")) << late.standardError.toStdString();
}

// The postponed work done by hand: the run takes the plan's task with it,
// and the next start runs nothing.
TEST_F(TaskRunnerPostponement, AContinuedRunByHandTakesItsTaskAlong)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    ASSERT_EQ(taskRecords(runner).size(), 1);
    holder->release();

    // Continuing by hand finishes the upgrade and removes the task in the same run.
    const RunResult continued = zentor({"continue-postponed"});
    EXPECT_EQ(continued.exitCode, 0) << continued.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
    EXPECT_TRUE(taskRecords(runner).isEmpty());

    // The number of history rows before the pass, so that it can be shown to add none.
    const int runs = historyRows();
    const RunResult nextStart = runTaskRunner(runner, nextBoot());
    EXPECT_EQ(nextStart.exitCode, 0) << nextStart.standardError.toStdString();
    EXPECT_FALSE(nextStart.standardError.contains("Running the task")) << nextStart.standardError.toStdString();
    EXPECT_EQ(historyRows(), runs);
}

// The plan went without its task (a run by hand of an earlier version took
// it): by hand, nothing postponed is a failure that says what to do; the
// task's run ends quietly and well, leaving no history row, and goes.
TEST_F(TaskRunnerPostponement, ATaskThatFindsNothingPostponedEndsQuietly)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    // Deleting the postponed operation rows leaves the task with a plan that has nothing to do.
    testing::ScratchDatabase::attach(installPath("zentor.registry")).exec("DELETE FROM postponed_pkg_operations");

    const RunResult byHand = zentor({"continue-postponed"});
    EXPECT_EQ(byHand.exitCode, 1);
    EXPECT_EQ(jsonWarnings(byHand), QStringList{"0 postponed operation records found - should be 1. Nothing is "
                                                "postponed; run upgrade to finish."})
        << byHand.standardOutput.toStdString();
    EXPECT_EQ(lastRun()["result"], "failure");
    // The failed run by hand does not remove the task.
    EXPECT_EQ(taskRecords(runner).size(), 1);

    const int runs = historyRows();
    const RunResult nextStart = runTaskRunner(runner, nextBoot());

    EXPECT_EQ(nextStart.exitCode, 0) << nextStart.standardError.toStdString();
    // The task's run ends with exit code 0, and the runner then deletes its record, without a
    // history row.
    EXPECT_TRUE(nextStart.standardError.contains("ended with 0")) << nextStart.standardError.toStdString();
    EXPECT_TRUE(taskRecords(runner).isEmpty());
    EXPECT_EQ(historyRows(), runs);
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    // A plain upgrade still finishes what was left.
    EXPECT_EQ(zentor({"upgrade"}).exitCode, 0);
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
}

// An upgrade by hand overtook the postponed one: the task's run drops the
// plan, ends well, and its task goes.
TEST_F(TaskRunnerPostponement, ADroppedPlanEndsItsTask)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    // Version 3.0.0 is installed by hand, overtaking the postponed 2.0.0, while the task still
    // exists.
    publish({.name = "app", .version = "3.0.0", .files = {{"InstallDirectory/app/app3.txt", "app 3"}}});
    ASSERT_EQ(zentor({"upgrade"}).exitCode, 0);
    ASSERT_EQ(taskRecords(runner).size(), 1);

    const RunResult nextStart = runTaskRunner(runner, nextBoot());

    EXPECT_EQ(nextStart.exitCode, 0) << nextStart.standardError.toStdString();
    EXPECT_TRUE(nextStart.standardError.contains("has succeeded and is deleted")) << nextStart.standardError.toStdString();
    EXPECT_TRUE(taskRecords(runner).isEmpty());
    EXPECT_EQ(installed(), QStringList{"app 3.0.0 ManualInstallation"});
    EXPECT_EQ(lastRun()["result"], "success");
    // The error column of the newest history row; with no row, value_or yields an empty QVariant
    // and so an empty string.
    const QString recorded = testing::ScratchDatabase::attach(installPath("zentor.registry"))
                                 .scalar("SELECT error FROM pkg_operation_history ORDER BY record_id DESC LIMIT 1")
                                 .value_or(QVariant())
                                 .toString();
    EXPECT_EQ(recorded, "The postponed installation of app 2.0.0 is dropped: app 3.0.0 is installed now.");
    // The dropped plan leaves no temporary entries and no postponed rows behind.
    EXPECT_EQ(temporaryEntries(), QStringList{});
    EXPECT_EQ(storedRows("postponed_pkg_operations"), 0);
}

class TaskRunnerSelfUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the runner runs the tasks as root";
        if (PackageRepository::developmentKey().isEmpty())
            GTEST_SKIP() << "a release key is embedded";
        // Installing 1.0.0 and upgrading to 2.0.0 registers one task that removes the old folder;
        // its end boundary is kept for the timing checks.
        self.installSelf("1.0.0");
        self.publishSelf("2.0.0");
        const RunResult upgrade = self.run({"--format", "json", "self-upgrade"});
        ASSERT_EQ(upgrade.exitCode, 0) << upgrade.standardError.toStdString();
        const QList<QJsonObject> records = taskRecords(self.runner);
        ASSERT_EQ(records.size(), 1);
        end = endBoundary(records[0]);
        ASSERT_TRUE(end.isValid());
        // A folder outside the installation that a link in the old folder points to.
        writeFile(outside() + "/kept");
        // The old folder holds a link to a folder outside the installation; removal must delete
        // the link and leave the target's content.
        ASSERT_TRUE(QFile::link(outside(), oldFolder() + "/outside"));
    }

    QString oldFolder() const { return self.installDir() + "/zentor-1.0.0"; }
    QString outside() const { return self.runner.workingDirectory() + "/outside"; }

    SelfInstallation self;
    QDateTime end; // of the removal: 10 s after its registration
};

TEST_F(TaskRunnerSelfUpgrade, TheOldFolderGoesOnce10SecondsHavePassedAndOnlyLosesItsLink)
{
    // Five seconds before end, the old folder and its program are still there.
    const RunResult early = runTaskRunner(self.runner, momentOptions(end.addSecs(-5)));
    EXPECT_EQ(early.exitCode, 0) << early.standardError.toStdString();
    EXPECT_TRUE(QFileInfo::exists(oldFolder() + "/zentor"));

    // Ten seconds after end, the pass removes the old folder, and the task record goes with it.
    const RunResult due = runTaskRunner(self.runner, momentOptions(end.addSecs(10)));

    EXPECT_EQ(due.exitCode, 0) << due.standardError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldFolder()));
    EXPECT_TRUE(QFileInfo::exists(outside() + "/kept"));
    EXPECT_TRUE(QFileInfo::exists(self.installDir() + "/zentor-2.0.0/zentor"));
    EXPECT_TRUE(taskRecords(self.runner).isEmpty());
}

// Registers with the runs' system root, as zentor would in a run.
void registerWith(const ZentorRunner& runner, const std::function<bool()>& registration)
{
    {
        // The variable is set and winsim's cached root reset, so the registration writes under the
        // runner's system root.
        ScopedEnvironmentVariable systemRoot("ZENTOR_SYSTEM_ROOT", runner.systemRoot().toUtf8());
        winsim::resetSystemRoot();
        EXPECT_TRUE(registration());
    }
    // A second reset, after the variable is restored at the end of the inner scope, so later code
    // does not keep using the runner's root.
    winsim::resetSystemRoot();
}

// A task changed after its registration runs nothing and stays for someone to look at.
TEST_F(TaskRunnerSelfUpgrade, ATamperedTaskIsKeptAndNothingRuns)
{
    // Each case rewrites the registered record in one way, and the runner must refuse it with the
    // given reason.
    const struct {
        const char* name;
        std::function<void(QJsonObject&, const QString& victim)> tamper;
        const char* why;
    } cases[] = {
        {.name = "an action of another shape",
         .tamper =
             [](QJsonObject& record, const QString& victim) {
                 // Both the program and the shape of its arguments change, so the action is no
                 // longer the one registered.
                 record["path"] = "/bin/sh";
                 record["arguments"] = "-c \"rm -r '" + victim + "'\"";
             },
         .why = "the program is not cmd.exe"},
        {.name = "a path outside the installation",
         .tamper =
             [](QJsonObject& record, const QString& victim) {
                 // The same rmdir form, aimed at a folder outside the installation.
                 record["arguments"] = "/c rmdir \"" + victim + "\" /q /s";
             },
         .why = "does not lie in"},
        // The folder that holds "<installation>/.." is the installation, as
        // registered; what it names is the folder around it.
        {.name = "the folder above the installation",
         .tamper =
             [this](QJsonObject& record, const QString&) {
                 // The path starts inside the installation but, through "..", names the folder
                 // above it.
                 record["arguments"] = "/c rmdir \"" + self.installDir() + "/..\" /q /s";
             },
         .why = "the folder is not one clean absolute path"},
    };
    // value(0) gives an empty object when there is no record, and the ASSERTs below then fail on
    // the tampered file.
    const QJsonObject registered = taskRecords(self.runner).value(0);
    // The task's record is a file named after the task under tasks in the system root; overwriting
    // it is the tampering.
    const QString recordPath = self.runner.systemRoot() + "/tasks/" + registered["name"].toString();
    const QString victim = self.runner.workingDirectory() + "/victim";
    writeFile(victim + "/kept");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case starts from the registered record, not from the previous case's changes.
        QJsonObject record = registered;
        test.tamper(record, victim);
        {
            // The inner scope closes the file, so the whole record is on disk before the runner
            // reads it.
            QFile file(recordPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(record).toJson());
        }

        const RunResult result = runTaskRunner(self.runner, momentOptions(end.addSecs(10)));

        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_TRUE(QFileInfo::exists(victim + "/kept"));
        EXPECT_TRUE(QFileInfo::exists(oldFolder() + "/zentor"));
        // The record is left exactly as the tampered version, so it stays for someone to look at.
        EXPECT_EQ(taskRecords(self.runner), QList<QJsonObject>{record});
        EXPECT_TRUE(result.standardError.contains("is kept and not run")) << result.standardError.toStdString();
        EXPECT_TRUE(result.standardError.contains(test.why)) << result.standardError.toStdString();
    }
}

TEST(TaskRunner, ARestartTaskIsLoggedAndNotCarriedOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the runner runs the tasks as root";
    ZentorRunner runner;
    // A restart task with a 10 s delay, registered the way the product does it.
    registerWith(runner, [] { return common::schtasks::scheduleSystemRestart("Zentor", 10); });
    const QList<QJsonObject> records = taskRecords(runner);
    ASSERT_EQ(records.size(), 1);

    // One second past its end boundary, at a point where the runner acts on the task.
    const RunResult result = runTaskRunner(runner, momentOptions(endBoundary(records[0]).addSecs(1)));

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains(
        "asks for a restart of the machine (shutdown /r /t 1 /d p:3:2); a task never restarts this machine"))
        << result.standardError.toStdString();
    ASSERT_EQ(taskRecords(runner).size(), 1);
    // The record stays, with lastRunResult 0, even though the restart was not carried out.
    EXPECT_EQ(taskRecords(runner)[0]["lastRunResult"].toInt(), 0);
}

// Runners started together (the timer's and one by hand) run a task once:
// a failing one stays, and runs no more in this start.
TEST(TaskRunner, RunnersStartedTogetherRunATaskOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the runner runs the tasks as root";
    // Five rounds, so that the race between runners gets more than one chance to show.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ZentorRunner runner;
        const QString runs = runner.workingDirectory() + "/runs";
        registerWith(runner, [&runs] {
            // The task appends "run" to a file in the working directory and exits with 1;
            // canonicalFilePath resolves /bin/sh to the real program path.
            return common::schtasks::registerTask("Zentor", QFileInfo("/bin/sh").canonicalFilePath(),
                                                  util::joinCommandLine({"-c", "echo run >> '" + runs + "'; exit 1"}),
                                                  1, 10);
        });
        const QStringList moment = nextBoot();
        std::vector<std::unique_ptr<InteractiveRun>> runners;
        // All four runners are started before any of them is waited for, so they overlap.
        for (int each = 0; each < 4; ++each)
            runners.push_back(runner.start(QStringList{"--system-root", runner.systemRoot(), "--once"} + moment,
                                           {.program = QStringLiteral(ZENTOR_TASK_RUNNER)}));
        for (const auto& running : runners) {
            running->closeInput();
            EXPECT_EQ(running->finish().exitCode, 0);
        }
        QFile file(runs);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Exactly one "run" line: only one of the four runners carried out the task.
        EXPECT_EQ(file.readAll(), "run\n");
        // The failing task stays for a later start.
        EXPECT_EQ(taskRecords(runner).size(), 1);
    }
}

} // namespace
} // namespace zentor::support
