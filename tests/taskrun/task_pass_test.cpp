/*
 * Tests one pass of the task runner as root over tasks registered through the schtasks layer into
 * a scoped system root. Each test registers tasks, may then spoil the program, folder or record,
 * and calls runTaskPass at a chosen MachineMoment. It then checks the files the task wrote, the
 * task's record in the store and the captured warnings. Cases in a loop remove their record at the
 * end, so that the next case again finds exactly one task.
 */
#include "message_capture.h"
#include "platform/owner_only_lock.h"
#include "platform/process_status.h"
#include "qt_printers.h"
#include "schtasks/schtasks.h"
#include "scoped_environment.h"
#include "taskrun/task_pass.h"
#include "util/command_line.h"
#include "winsim/task_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentor;
using winsim::ScheduledTask;
namespace task_store = winsim::task_store;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so a missing record compares equal to an empty
    // one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Tasks registered as zentor registers them, in this boot, and passes of the
// runner as root (the account the tasks run as) at moments after them.
class TaskPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipped rather than failed under any other user.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the tasks run as root";
    }

    // A task that runs the shell script at the next start, as a postponement registers one.
    QString registerScript(const QString& script) const
    {
        // The script becomes one -c argument, joined into the single command-line string that a
        // task stores.
        const QString arguments = util::joinCommandLine({"-c", script});
        // EXPECT rather than ASSERT, so a failed registration is reported and onlyTaskName then
        // shows how many tasks there are.
        EXPECT_TRUE(common::schtasks::registerTask("Zentor", shell(), arguments, 1, 10));
        return onlyTaskName();
    }

    // The shell by its own path: a task names no link.
    static QString shell() { return QFileInfo("/bin/sh").canonicalFilePath(); }

    QString onlyTaskName() const
    {
        const QStringList names = task_store::names();
        EXPECT_EQ(names.size(), 1) << names.join(' ').toStdString();
        // With no task at all the name is empty.
        return names.value(0);
    }

    QString recordPath(const QString& name) const { return root.path() + "/tasks/" + name; }

    // A minute into the next system start.
    static taskrun::MachineMoment nextBoot(qint64 laterSeconds = 0)
    {
        // Example: nextBoot() gives boot id "the-next-boot", a boot 60 s from now and a moment 120
        // s from now; nextBoot(3600) moves both an hour later.
        const QDateTime boot = QDateTime::currentDateTime().addSecs(60 + laterSeconds);
        return {"the-next-boot", boot, boot.addSecs(60)};
    }

    // Two minutes after now, in this boot.
    static taskrun::MachineMoment sameBoot(qint64 laterSeconds = 120)
    {
        // The boot started an hour ago, and an unknown boot id falls back to "this boot". The
        // moment lies laterSeconds ahead, two minutes by default.
        return {platform::bootId().value_or("this boot"), QDateTime::currentDateTime().addSecs(-3600),
                QDateTime::currentDateTime().addSecs(laterSeconds)};
    }

    static void pass(const taskrun::MachineMoment& moment, unsigned runnerUser = 0)
    {
        const auto passed = taskrun::runTaskPass(moment, runnerUser);
        // A failed pass is reported, but the test goes on to its checks.
        EXPECT_TRUE(passed.has_value()) << passed.error().toStdString();
    }

    QString outputPath(const QString& name) const { return output.filePath(name); }

    ScopedSystemRoot root;
    QTemporaryDir output;
};

} // namespace

// The program gets the variables its registration recorded, a plain PATH and
// the system root, standard streams on /dev/null and none of the runner's
// files; the run is recorded before it starts, and the task goes when it
// succeeds.
TEST_F(TaskPass, RunsAProgramAsItsRegistrationRecordedIt)
{
    // Both are set while registering. HOME in the run then shows the value the registration
    // recorded, and SECRET_TOKEN shows whether the caller's other variables stay out.
    ScopedEnvironmentVariable home("HOME", "/home/registering");
    ScopedEnvironmentVariable secret("SECRET_TOKEN", "do-not-pass");
    // The descriptor list goes into a variable before the script opens any output file. cat copies
    // the store's records while the program runs, so the record shows what was written before the
    // program started.
    const QString name = registerScript(QStringLiteral("fds=$(ls -l /proc/$$/fd); echo \"$fds\" > %2; env > %1; cat %3/* > %4; pwd > %5")
                                            .arg(outputPath("env"), outputPath("fds"), root.path() + "/tasks",
                                                 outputPath("record"), outputPath("pwd")));

    pass(sameBoot());
    EXPECT_FALSE(QFileInfo::exists(outputPath("env"))) << "registered in this boot";

    pass(nextBoot());

    const QStringList environment = QString::fromUtf8(contentOf(outputPath("env"))).split('\n');
    EXPECT_TRUE(environment.contains("HOME=/home/registering")) << environment.join(' ').toStdString();
    // A fixed PATH, not the caller's.
    EXPECT_TRUE(environment.contains("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
    EXPECT_TRUE(environment.contains("ZENTOR_SYSTEM_ROOT=" + root.path()));
    EXPECT_FALSE(environment.join('\n').contains("SECRET_TOKEN"));
    const QString descriptors = QString::fromUtf8(contentOf(outputPath("fds")));
    for (const char* stream : {" 0 -> /dev/null", " 1 -> /dev/null", " 2 -> /dev/null"})
        EXPECT_TRUE(descriptors.contains(stream)) << descriptors.toStdString();
    // No open descriptor points into the system root, where the store lies.
    EXPECT_FALSE(descriptors.contains(root.path())) << descriptors.toStdString();
    // The program runs in the root folder.
    EXPECT_EQ(contentOf(outputPath("pwd")), "/\n");
    const QByteArray record = contentOf(outputPath("record"));
    EXPECT_TRUE(record.contains(R"("lastRunBootId": "the-next-boot")")) << record.toStdString();
    EXPECT_TRUE(record.contains(R"("lastRunResult": 267009)")) << "running, as Windows says it";

    EXPECT_FALSE(QFileInfo::exists(recordPath(name)));
}

// A task whose program fails stays with its result until it expires, and
// runs again only in a later start.
TEST_F(TaskPass, AFailedRunStaysWithItsResultUntilItExpires)
{
    const struct {
        const char* name;
        QString script;
        winsim::HResult result;
    } cases[] = {
        {.name = "exit code", .script = "exit 3", .result = 3},
        {.name = "killed", .script = "kill -KILL $$", .result = 128 + 9},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QString runs = outputPath(QString("runs-") + test.name);
        const QString name = registerScript(QStringLiteral("echo run >> '%1'; %2").arg(runs, test.script));
        const taskrun::MachineMoment moment = nextBoot();

        // Two passes at one moment run the program once, since the record's boot id already names
        // this boot.
        pass(moment);
        pass(moment);

        EXPECT_EQ(contentOf(runs), "run\n");
        const std::optional<ScheduledTask> task = task_store::load(name);
        ASSERT_TRUE(task);
        // For the killed case this is 128 + 9, the number of KILL, the signal that ended the
        // shell.
        EXPECT_EQ(task->lastRunResult, test.result);
        EXPECT_EQ(task->lastRunTime, moment.now.toString(Qt::ISODate));
        EXPECT_EQ(task->lastRunBootId, "the-next-boot");

        // An hour later, in a boot with a new id, the failed task runs a second time.
        taskrun::MachineMoment later = nextBoot(3600);
        later.bootId = "a-later-boot";
        pass(later);
        EXPECT_EQ(contentOf(runs), "run\nrun\n");

        const QDateTime end = QDateTime::fromString(task->endBoundary, Qt::ISODate);
        // The moment is the end boundary plus 10 s; the task goes without running again.
        pass({"a-later-boot", later.bootTime, end.addSecs(10)});
        EXPECT_FALSE(QFileInfo::exists(recordPath(name)));
        EXPECT_EQ(contentOf(runs), "run\nrun\n");
    }
}

TEST_F(TaskPass, AProgramThatCannotStartIsRecorded)
{
    const QString program = outputPath("not-executable");
    QFile file(program);
    // QFile creates the file with no execute bit, so the program cannot start.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    ASSERT_TRUE(common::schtasks::registerTask("Zentor", program, "", 1, 10));
    const QString name = onlyTaskName();
    pass(nextBoot());
    const std::optional<ScheduledTask> task = task_store::load(name);
    ASSERT_TRUE(task);
    // The record keeps the start failure as 0x80070005 in place of an exit code.
    EXPECT_EQ(task->lastRunResult, winsim::HResult(0x80070005));
}

// The program was changed after the registration so that someone else could
// change it (or it went, which leaves its place to whoever may write there):
// it does not run, and the task stays for a later start.
TEST_F(TaskPass, AProgramThatAnotherUserCouldChangeDoesNotRun)
{
    const struct {
        const char* name;
        std::function<void(const QString& program)> spoil;
        QString why;
    } cases[] = {
        {.name = "given to another user",
         .spoil = [](const QString& program) { ::lchown(QFile::encodeName(program), 65534, 65534); },
         .why = "/program belongs to user 65534"},
        {.name = "its folder opened to everyone",
         .spoil = [](const QString& program) { ::chmod(QFile::encodeName(QFileInfo(program).path()), 0777); },
         .why = " is writable by everyone"},
        {.name = "replaced by a link",
         .spoil =
             [](const QString& program) {
                 QFile::remove(program);
                 QFile::link(QFileInfo("/bin/sh").canonicalFilePath(), program);
             },
         .why = "/program is a link"},
        {.name = "removed", .spoil = [](const QString& program) { QFile::remove(program); },
         .why = "/program cannot be examined: No such file or directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir folder;
        const QString program = folder.filePath("program");
        // A copy in a folder of the case's own, owned by root because the test runs as root, so
        // spoiling it touches nothing else.
        ASSERT_TRUE(QFile::copy(shell(), program));
        const QString ran = outputPath(QString("ran-") + test.name);
        ASSERT_TRUE(common::schtasks::registerTask("Zentor", program,
                                                   util::joinCommandLine({"-c", "echo run > '" + ran + "'"}), 1, 10));
        const QString name = onlyTaskName();
        // Spoiled after registration, so only the pass can notice it.
        test.spoil(program);
        const QByteArray before = contentOf(recordPath(name));
        MessageCapture capture;

        pass(nextBoot());

        EXPECT_FALSE(QFileInfo::exists(ran));
        // The record is unchanged byte for byte, so the task waits for a later start.
        EXPECT_EQ(contentOf(recordPath(name)), before);
        const QStringList warnings = capture.texts(QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        // The warning names the program's folder first and the reason last; each case checks its
        // own reason below.
        EXPECT_TRUE(warnings[0].startsWith("The task " + name + " is kept and not run: its program may be changed "
                                           "by another user: " + folder.path()))
            << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].endsWith(test.why)) << warnings[0].toStdString();
        // Removed so that the next case registers into an empty store and onlyTaskName finds one
        // task.
        QFile::remove(recordPath(name));
    }
}

// The removal after a self-upgrade: links in the folder go as links, and
// what they point to stays.
TEST_F(TaskPass, RemovesAFolderWithoutFollowingItsLinks)
{
    QTemporaryDir install;
    const QString old = install.filePath("zentor-0.9.0");
    // The layout is old/bin/zentor plus old/bin/link, a link to an outside folder whose file must
    // stay.
    ASSERT_TRUE(QDir(old).mkpath("bin"));
    // Opening in write mode creates the empty file.
    QFile(old + "/bin/zentor").open(QIODevice::WriteOnly);
    const QString outside = outputPath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile(outside + "/kept").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, old + "/bin/link"));
    ASSERT_TRUE(common::schtasks::scheduleDirectoryRemoval("Zentor", QDir(old), true, 0, 10));
    const QString name = onlyTaskName();

    // At 5 s the folder stays and at 20 s it goes, so the task becomes due somewhere between the
    // two.
    pass(sameBoot(5));
    EXPECT_TRUE(QFileInfo::exists(old)) << "not before its delay";

    pass(sameBoot(20));
    EXPECT_FALSE(QFileInfo::exists(old));
    // The removal took the link and left the folder it points to.
    EXPECT_TRUE(QFileInfo::exists(outside + "/kept"));
    EXPECT_FALSE(QFileInfo::exists(recordPath(name))) << "run, and expired 10 s after its end boundary";
}

// The folder was swapped for a link to somewhere else after the registration.
TEST_F(TaskPass, AFolderSwappedForALinkLosesOnlyTheLink)
{
    QTemporaryDir install;
    const QString old = install.filePath("zentor-0.9.0");
    ASSERT_TRUE(QDir().mkpath(old));
    ASSERT_TRUE(common::schtasks::scheduleDirectoryRemoval("Zentor", QDir(old), true, 0, 10));
    const QString outside = outputPath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile(outside + "/kept").open(QIODevice::WriteOnly);
    // The real folder goes after registration, and a link takes its place.
    ASSERT_TRUE(QDir(old).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, old));

    pass(sameBoot(20));

    // The link itself is gone, and the outside folder keeps its file.
    EXPECT_FALSE(QFileInfo(old).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/kept"));
}

TEST_F(TaskPass, ARestartIsReportedAndNeverCarriedOut)
{
    MessageCapture capture;
    ASSERT_TRUE(common::schtasks::scheduleSystemRestart("Zentor", 10));
    const QString name = onlyTaskName();

    pass(sameBoot(15));

    // The restart command shows up only in a warning.
    EXPECT_TRUE(capture.contains(QtWarningMsg, "The task " + name + " asks for a restart of the machine "
                                                "(shutdown /r /t 1 /d p:3:2); a task never restarts this machine"))
        << capture.texts().join('\n').toStdString();
    const std::optional<ScheduledTask> task = task_store::load(name);
    ASSERT_TRUE(task);
    // The task still has a record, with result 0.
    EXPECT_EQ(task->lastRunResult, 0);
}

// Whatever the runner cannot take at its word stays as it is, and nothing runs.
TEST_F(TaskPass, ATaskItCannotTrustIsKeptAndNothingRuns)
{
    const struct {
        const char* name;
        std::function<void(const QString& record, const QString& installDir)> spoil;
        unsigned runnerUser;
        QString warning;
    } cases[] = {
        {.name = "a record that others may write",
         .spoil = [](const QString& record, const QString&) { ::chmod(QFile::encodeName(record), 0666); },
         .runnerUser = 0, .warning = "is writable by everyone"},
        {.name = "a record that is no record",
         .spoil =
             [](const QString& record, const QString&) {
                 QFile file(record);
                 file.open(QIODevice::WriteOnly);
                 // Not valid JSON, so the record cannot be read.
                 file.write("{ not json");
             },
         .runnerUser = 0,
         .warning = "its record cannot be read"},
        {.name = "an action of another shape",
         .spoil =
             [](const QString& record, const QString&) {
                 ScheduledTask task = *task_store::load(QFileInfo(record).fileName());
                 // A directory removal runs through cmd.exe; any other program leaves the action
                 // of an unknown shape.
                 task.path = "/bin/sh";
                 task_store::save(task);
             },
         .runnerUser = 0,
         .warning = "its action is of no shape this machine knows: the program is not cmd.exe"},
        {.name = "a folder outside the installation",
         .spoil =
             [](const QString& record, const QString& installDir) {
                 ScheduledTask task = *task_store::load(QFileInfo(record).fileName());
                 // The install folder in the arguments becomes its parent: "/t/a/zentor-0.9.0"
                 // becomes "/t/zentor-0.9.0", which does not lie in the install folder.
                 task.arguments.replace(installDir, QFileInfo(installDir).path());
                 task_store::save(task);
             },
         .runnerUser = 0,
         .warning = "does not lie in"},
        {.name = "a runner that is not root", .spoil = [](const QString&, const QString&) {}, .runnerUser = 65534,
         .warning = "only a runner that is root runs a task as root"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir install;
        const QString old = install.filePath("zentor-0.9.0");
        ASSERT_TRUE(QDir().mkpath(old));
        ASSERT_TRUE(common::schtasks::scheduleDirectoryRemoval("Zentor", QDir(old), true, 0, 10));
        const QString name = onlyTaskName();
        test.spoil(recordPath(name), install.path());
        const QByteArray before = contentOf(recordPath(name));
        MessageCapture capture;

        // Every case is due at this moment, so its spoiling alone keeps it from running.
        pass(sameBoot(20), test.runnerUser);

        EXPECT_TRUE(QFileInfo::exists(old));
        // Neither the old folder nor the install folder is removed.
        EXPECT_TRUE(QFileInfo::exists(install.path()));
        // The record is unchanged, so nothing about the attempt is written.
        EXPECT_EQ(contentOf(recordPath(name)), before);
        const QStringList warnings = capture.texts(QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].startsWith("The task " + name + " is kept and not run: ")) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(test.warning)) << warnings[0].toStdString();
        QFile::remove(recordPath(name));
    }
}

// A record whose folder is its registered root itself or the folder above it,
// written with "." or "..": the folder that holds it, judged on disk, is still
// the root, but what it names is not below it. The root sits one level down in
// a folder of the test's own, so that nothing else is at stake.
TEST_F(TaskPass, AFolderNamedWithDotsIsKeptAndNothingRemoved)
{
    for (const char* dots : {".", ".."}) {
        SCOPED_TRACE(dots);
        QTemporaryDir around;
        const QString installDir = around.filePath("install");
        const QString old = installDir + "/zentor-0.9.0";
        ASSERT_TRUE(QDir().mkpath(old));
        ASSERT_TRUE(common::schtasks::scheduleDirectoryRemoval("Zentor", QDir(old), true, 0, 10));
        const QString name = onlyTaskName();
        ScheduledTask task = *task_store::load(name);
        // Example: around/install/zentor-0.9.0 becomes around/install/. or around/install/..; the
        // second names the test's own folder.
        task.arguments.replace(old, installDir + "/" + dots);
        // save returns 0 on success.
        ASSERT_EQ(task_store::save(task), 0);
        MessageCapture capture;

        pass(sameBoot(20));

        EXPECT_TRUE(QFileInfo::exists(old));
        // Nothing in the test's own folder goes either.
        EXPECT_TRUE(QFileInfo::exists(around.filePath("install")));
        EXPECT_TRUE(capture.contains(QtWarningMsg, "The task " + name + " is kept and not run: its action is of no "
                                                   "shape this machine knows: the folder is not one clean absolute "
                                                   "path"))
            << capture.texts().join('\n').toStdString();
        QFile::remove(recordPath(name));
    }
}

TEST_F(TaskPass, NothingRunsFromAStoreThatOthersMayChange)
{
    const QString name = registerScript("echo run > " + outputPath("ran"));
    // The store folder becomes writable by everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path() + "/tasks"), 0777), 0);

    // Called directly, because pass() expects success and this pass must fail.
    const auto passed = taskrun::runTaskPass(nextBoot(), 0);

    ASSERT_FALSE(passed.has_value());
    EXPECT_TRUE(passed.error().contains(root.path() + "/tasks is writable by everyone")) << passed.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(outputPath("ran")));
    // The record stays for a later pass.
    EXPECT_TRUE(QFileInfo::exists(recordPath(name)));
}

TEST_F(TaskPass, AnotherRunnerAtWorkHasTheStoreToItself)
{
    const QString name = registerScript("echo run > " + outputPath("ran"));
    // The test holds the runner lock on the store itself, as another runner at work would.
    auto other = platform::OwnerOnlyLock::tryLock(root.path() + "/tasks", task_store::runnerLockName());
    ASSERT_TRUE(other.has_value());

    // The pass still succeeds but leaves the store alone, because other keeps the lock throughout.
    pass(nextBoot());

    EXPECT_FALSE(QFileInfo::exists(outputPath("ran")));
    EXPECT_TRUE(QFileInfo::exists(recordPath(name)));
}
