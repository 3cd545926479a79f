/*
 * Drives upgrades of an installed package whose file another process holds open, and checks what
 * each answer to the locked-file question leaves behind. The fixture installs app 1.0.0, offers
 * 2.0.0 and starts a FileHolder on the installed file, so every upgrade meets a lock until the
 * holder is released. Postponing stores the prepared package in the postponed tables and registers
 * a boot task, and continuePostponed then picks that state up in a fresh operation. The checks
 * read the registry rows, the installed list, the history row, the temporary directory and the
 * task store.
 */
#include "case_name.h"
#include "op/postponed_records.h"
#include "operation_run.h"
#include "pkg_operation_fixture.h"
#include "qt_printers.h"
#include "types/locked_files_action.h"
#include "winsim/task_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {

using Call = FakeInputOutput::Call;

// app 1.0.0 is installed and 2.0.0 offered; a process of its own holds the
// installed file, so an upgrade meets a locked file.
class PkgOperationLockedFiles : public PkgOperationTest {
protected:
    // 1.0.0 is installed before 2.0.0 is offered, so the upgrade has an older version to replace.
    // Clearing the calls keeps the install's front-end calls out of each test's checks. The holder
    // is started last, so the install itself meets no lock.
    PkgOperationLockedFiles()
    {
        offer({.name = "app"});
        EXPECT_EQ(install({"app"}), true);
        offer({.name = "app", .version = "2.0.0"});
        io->clearCalls();
        // The default data file is named after package and version, so holding it locks the very
        // file that the upgrade to 2.0.0 must remove.
        holder = std::make_unique<FileHolder>(installPath("app/1.0.0.txt"));
        EXPECT_TRUE(holder->isHolding());
    }

    // Each call builds a fresh operation with a preset locked-files action. Ask needs an answer
    // queued on the fake front end, while the other actions settle the question without it.
    std::optional<bool> upgradeAnswering(options::LockedFilesAction action)
    {
        auto upgrade = operation();
        upgrade->setUpgrade(true);
        upgrade->setLockedFilesAction(action);
        return run(*upgrade);
    }

    // Reads the postponed install rows with a default-constructed specification, used here to read
    // back every stored row.
    std::vector<op::PostponedInstallRecord> storedInstalls() const
    {
        return registry.postponedPkgToInstallTable().select(dovrel4::repo::GenericSpecification{});
    }

    // The three postponed tables summed, so zero means the operation row and both package lists
    // are gone.
    int storedRows() const
    {
        return db.count("postponed_pkg_operations") + db.count("postponed_pkg_to_install")
            + db.count("postponed_pkg_to_uninstall");
    }

    // The installed list before any upgrade, for the tests that expect nothing to change.
    const QStringList oldVersion{"app 1.0.0 ManualInstallation"};
    std::unique_ptr<FileHolder> holder;
};

TEST_F(PkgOperationLockedFiles, PostponesAndTheContinuedRunFinishes)
{
    EXPECT_EQ(upgradeAnswering(options::LockedFilesAction::Postpone), true);

    // A postponed upgrade reports success while app 1.0.0 stays installed. One operation row, one
    // uninstall row and one install row for app are stored, and the install row points at the
    // archive and the unpacked data that the continued run works from.
    EXPECT_EQ(installed(), oldVersion);
    EXPECT_EQ(db.count("postponed_pkg_operations"), 1);
    EXPECT_EQ(db.count("postponed_pkg_to_uninstall"), 1);
    const std::vector<op::PostponedInstallRecord> installs = storedInstalls();
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs.front().packageName, "app");
    EXPECT_TRUE(QFileInfo(installs.front().archivePath).isFile());
    EXPECT_TRUE(QFileInfo::exists(installs.front().unpackedDir + "/data/InstallDirectory/app/2.0.0.txt"));
    EXPECT_FALSE(io->operations().contains("printTable")) << "no clean-up report";
    EXPECT_EQ(lastHistory().success, 1);

    // Scheduling goes through the simulated task store: exactly one task, triggered at boot, whose
    // arguments carry the absolute installation directory followed by continue-postponed.
    const QStringList tasks = winsim::task_store::names();
    ASSERT_EQ(tasks.size(), 1);
    const std::optional<winsim::ScheduledTask> task = winsim::task_store::load(tasks.front());
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->triggerKind, winsim::TaskTriggerKind::Boot);
    EXPECT_TRUE(task->arguments.contains("--installdir " + QDir(installPath()).absolutePath() + " continue-postponed"))
        << task->arguments.toStdString();

    // The holder is released before continuing, so the old file can be replaced. Clearing the
    // calls keeps the first run's percentages out of progress().
    holder->release();
    io->clearCalls();
    EXPECT_EQ(continuePostponed(), true);

    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
    EXPECT_EQ(storedRows(), 0);
    EXPECT_EQ(tempEntries(), QStringList{});
    // The continued run writes its history row with operation "unknown", and its printed progress
    // still ends at 100.
    EXPECT_EQ(lastHistory().operation, "unknown");
    EXPECT_EQ(lastHistory().success, 1);
    EXPECT_EQ(progress().back(), 100);
}

TEST_F(PkgOperationLockedFiles, AContinuedRunKeepsSkippingActionsAndEndsAtAHundred)
{
    // 3.0.0 with a debug-message action is offered before the postponed upgrade, so the stored
    // plan carries the action. It would print if the skip-all setting were lost across the
    // postponement.
    offer({.name = "app", .version = "3.0.0", .actionsJson = R"([{"action": "debug-message", "text": "three"}])"});
    auto upgrade = operation();
    upgrade->setUpgrade(true);
    upgrade->setSkipAllActions(true);
    upgrade->setLockedFilesAction(options::LockedFilesAction::Postpone);
    ASSERT_EQ(run(*upgrade), true);
    holder->release();
    io->clearCalls();

    EXPECT_EQ(continuePostponed(), true);

    EXPECT_EQ(installed(), QStringList{"app 3.0.0 ManualInstallation"});
    EXPECT_FALSE(capture.contains("install-action 'debug-message'"));
    EXPECT_EQ(progress().back(), 100);
}

TEST_F(PkgOperationLockedFiles, RefusesASecondPostponementAndKeepsTheFirst)
{
    ASSERT_EQ(upgradeAnswering(options::LockedFilesAction::Postpone), true);
    const std::vector<op::PostponedInstallRecord> first = storedInstalls();

    // The second upgrade meets the lock again. Postponing a second time is refused with a warning
    // that also becomes the history error, and the first stored install row, archive included,
    // stays as it was.
    EXPECT_EQ(upgradeAnswering(options::LockedFilesAction::Postpone), false);

    const QString refusal =
        "Postponed operation record is already present, multiple postponed operations are not supported";
    EXPECT_TRUE(io->calls().contains(Call{"printWarning", {refusal}}));
    EXPECT_EQ(lastHistory().error, refusal);
    EXPECT_EQ(storedInstalls(), first);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(QFileInfo(first.front().archivePath).isFile()) << "the second run's clean-up leaves it";

    holder->release();
    // The first postponement still continues to 2.0.0 once the lock is gone.
    EXPECT_EQ(continuePostponed(), true);
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
}

TEST_F(PkgOperationLockedFiles, AContinuedUpgradeWhoseInstallFailsKeepsTheOldVersion)
{
    ASSERT_EQ(upgradeAnswering(options::LockedFilesAction::Postpone), true);
    holder->release();
    // A file nobody installed stands where the new version goes.
    QFile blocker(installPath("app/2.0.0.txt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The install meets the blocking file and fails. The old version and its file stay, and the
    // stored state is removed even though the run failed.
    EXPECT_EQ(continuePostponed(), false);

    EXPECT_EQ(installed(), oldVersion);
    EXPECT_TRUE(QFile::exists(installPath("app/1.0.0.txt")));
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(PkgOperationLockedFiles, AFailedSchedulingRemovesTheStoredState)
{
    // A .failing-calls file in the simulated task folder makes the named call fail with the code
    // given, so scheduling the boot task fails after the package was prepared.
    ASSERT_TRUE(QDir().mkpath(systemRoot.path() + "/tasks"));
    QFile control(systemRoot.path() + "/tasks/.failing-calls");
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.write("ITaskFolder::RegisterTaskDefinition 0x80070005\n");
    control.close();

    EXPECT_EQ(upgradeAnswering(options::LockedFilesAction::Postpone), false);

    // The failed scheduling removes the stored rows and the prepared files, and app 1.0.0 stays
    // installed.
    EXPECT_EQ(lastHistory().error, "Failed to schedule delayed Package Manager execution");
    EXPECT_EQ(storedRows(), 0);
    EXPECT_EQ(installed(), oldVersion);
    EXPECT_EQ(tempEntries(), QStringList{});
}

// The answers that end the stage: nothing is removed or installed, and the
// run fails.
struct AnswerCase {
    // The name labels the instance. An absent answer means none is queued, and an absent error
    // means the history row keeps no error.
    const char* name;
    std::optional<QString> answer;
    QString warning;
    std::optional<QString> error;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const AnswerCase& test, std::ostream* out)
{
    *out << test.name;
}

class PkgOperationLockedFileAnswers : public PkgOperationLockedFiles,
                                      public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PkgOperationLockedFileAnswers, LeaveTheInstallationAsItWas)
{
    const AnswerCase& test = GetParam();
    // With nothing queued, the fake front end gives no answer, and the run treats that as an error
    // rather than as a choice.
    if (test.answer)
        io->queueAnswer(*test.answer);
    else
        io->queueNoAnswer();

    EXPECT_EQ(upgradeAnswering(options::LockedFilesAction::Ask), false);

    EXPECT_TRUE(io->calls().contains(Call{"printWarning", {test.warning}}));
    EXPECT_EQ(lastHistory().error, test.error);
    EXPECT_EQ(installed(), oldVersion);
    EXPECT_EQ(tempEntries(), QStringList{});
}

// The answer "a" warns but leaves the history error empty, while a missing answer puts the same
// text into both the warning and the error.
INSTANTIATE_TEST_SUITE_P(
    Answers, PkgOperationLockedFileAnswers,
    ::testing::Values(AnswerCase{.name = "Abort",
                                 .answer = "a",
                                 .warning = "Received abort reply while working around the locked files.",
                                 .error = std::nullopt},
                      AnswerCase{.name = "None",
                                 .answer = std::nullopt,
                                 .warning = "Errors while working around the locked files. No answer came that "
                                            "names a choice: retry, abort, ignore or postpone (r, a, i, p).",
                                 .error = "Errors while working around the locked files. No answer came that names "
                                          "a choice: retry, abort, ignore or postpone (r, a, i, p)."}),
    caseName);

TEST_F(PkgOperationLockedFiles, AnAbortWhileTheQuestionIsOpenEndsTheRun)
{
    // The answer is held back so the question stays open, and the abort request arrives from
    // inside the askLockedFilesChoice call, before any answer.
    io->queueDeferredAnswer();
    onCall("askLockedFilesChoice", {}, [this] { io->requestAbort(); });

    EXPECT_EQ(upgradeAnswering(options::LockedFilesAction::Ask), false);
    EXPECT_EQ(installed(), oldVersion);
    EXPECT_EQ(tempEntries(), QStringList{});

    // The answer that comes too late moves nothing.
    io->answerOpenQuestion(QString("t"));
    // The late answer is delivered only once events are processed, after the run has ended. The
    // holder still holding its file shows that nothing acted on it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(holder->isHolding());
}

TEST_F(PkgOperationLockedFiles, IgnoringGoesOnWithTheUpgrade)
{
    // Ignore goes on past the lock, and the upgrade still ends with 2.0.0 installed.
    EXPECT_EQ(upgradeAnswering(options::LockedFilesAction::Ignore), true);
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
}

} // namespace
} // namespace zentor::test
