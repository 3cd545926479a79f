/*
 * Tests the functions that register Windows Task Scheduler tasks, run here against a simulated
 * scheduler that keeps its tasks under the system root's tasks folder. The fixture writes a small
 * executable as the program to register and reads back what was stored through task_store. It
 * makes named COM calls fail by writing a control file that the simulation reads. The tests cover
 * the shape of startup, folder-removal and restart tasks, and what a registration records for its
 * run. They also cover refused programs and folders, lookup and deletion of startup tasks, the
 * running task's name, and how each failing call is reported.
 */
#include "message_capture.h"
#include "platform/process_status.h"
#include "qt_printers.h"
#include "schtasks/schtasks.h"
#include "schtasks/startup_tasks.h"
#include "schtasks/task_texts.h"
#include "scoped_environment.h"
#include "winsim/task_environment.h"
#include "winsim/task_store.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace common::schtasks;
using zentor::winsim::ScheduledTask;
using zentor::winsim::TaskTriggerKind;
namespace task_store = zentor::winsim::task_store;

namespace {

// A tag behind a fixed prefix, then Startup or Delayed by trigger kind, then 32 lower-case hex
// digits.
const QString taskNamePattern = QStringLiteral("^VaroZentor_(Startup|Delayed)Task_[0-9a-f]{32}$");

class ScheduledTasksTest : public ::testing::Test {
protected:
    // Writes a shell script owned by the test's user with owner-only read, write and execute
    // rights. The registration tests need an existing, absolute, non-link program that nobody else
    // can write, or registerTask refuses it.
    void SetUp() override
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The one registered task; a test failure when there is not exactly one.
    ScheduledTask onlyTask() const
    {
        const QStringList names = task_store::names();
        EXPECT_EQ(names.size(), 1) << names.join(", ").toStdString();
        // EXPECT rather than ASSERT lets the test go on. If load gives nothing, a default
        // ScheduledTask comes back, so later checks fail instead of reading a missing task.
        return task_store::load(names.value(0)).value_or(ScheduledTask{});
    }

    // Writes one "call hresult" line to the control file. Opening WriteOnly truncates, so each
    // call replaces the previous failure rather than adding to it. The tasks folder is made first
    // because nothing may have created it yet.
    void failCall(const QString& call, const QString& hresult) const
    {
        QDir(root.path()).mkpath("tasks");
        QFile control(root.path() + "/tasks/.failing-calls");
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        control.write((call + ' ' + hresult + '\n').toUtf8());
    }

    // The task's boundary as a local time; invalid unless it is one without a zone.
    static QDateTime localBoundary(const QString& text)
    {
        const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
        // Exactly 19 characters is yyyy-MM-ddTHH:mm:ss with no fraction or zone. A text ending in
        // Z or an offset would parse with another time spec and is rejected.
        if (text.size() != 19 || time.timeSpec() != Qt::LocalTime)
            return {};
        return time;
    }

    // The task store and the failure control file live under this root's path.
    ScopedSystemRoot root;
    QTemporaryDir programs;
    // A program that nobody but the test's user can change, as a task's must be.
    const QString program = programs.filePath("zentor");
};

} // namespace

TEST(TaskTexts, AreWrittenAsTheTaskSchedulerTakesThem)
{
    // durationText gives ISO 8601 durations in seconds, and quoted wraps text in double quotes
    // without escaping the quotes inside.
    EXPECT_EQ(durationText(10), "PT10S");
    EXPECT_EQ(durationText(0), "PT0S");
    EXPECT_EQ(quoted(R"(C:\a "b")"), R"("C:\a "b"")");
    // hresultText prints the bits as unsigned hex without leading zeros, so the negative qint32
    // prints as written.
    EXPECT_EQ(hresultText(qint32(0x80070005)), "0x80070005");
    EXPECT_EQ(hresultText(0x1), "0x1");
    EXPECT_EQ(hresultText(0), "0x0");
    // Trigger kind 0 gives a Delayed name, and any other kind, such as 1 or 7, a Startup name. Two
    // names for the same tag and kind differ.
    EXPECT_TRUE(taskName("Zentor", 1).contains(QRegularExpression("^VaroZentor_StartupTask_[0-9a-f]{32}$")));
    EXPECT_TRUE(taskName("Zentor", 7).startsWith("VaroZentor_StartupTask_"));
    EXPECT_TRUE(taskName("Zentor", 0).startsWith("VaroZentor_DelayedTask_"));
    EXPECT_NE(taskName("Zentor", 0), taskName("Zentor", 0));
}

TEST_F(ScheduledTasksTest, ADelayedRunAtSystemStartDeletesItselfAfterwards)
{
    MessageCapture capture;
    // Debug output of common.schtasks stays off unless this rule enables it, and the debug
    // expectations below depend on it.
    QLoggingCategory::setFilterRules("common.schtasks.debug=true");
    const QString arguments = R"(--installdir "/opt/my apps" continue-postponed)";
    // One second earlier, because the stored boundary holds whole seconds and may fall below the
    // current time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Trigger kind 1 registers a boot trigger; 10 is the delay in seconds, as PT10S below shows.
    ASSERT_TRUE(registerTask("Zentor", program, arguments, 1, 10));

    const ScheduledTask task = onlyTask();
    EXPECT_TRUE(task.name.contains(QRegularExpression(taskNamePattern)));
    EXPECT_TRUE(task.name.startsWith("VaroZentor_StartupTask_"));
    EXPECT_EQ(task.author, "Hemlund Varo Software");
    EXPECT_TRUE(task.startWhenAvailable);
    EXPECT_FALSE(task.disallowStartIfOnBatteries);
    EXPECT_FALSE(task.stopIfGoingOnBatteries);
    // An expired task is deleted 10 seconds after its end boundary passes, so a task that never
    // ran does not stay.
    EXPECT_EQ(task.deleteExpiredTaskAfter, "PT10S");
    EXPECT_EQ(task.triggerKind, TaskTriggerKind::Boot);
    EXPECT_EQ(task.delay, "PT10S");
    const QDateTime start = localBoundary(task.startBoundary);
    const QDateTime end = localBoundary(task.endBoundary);
    ASSERT_TRUE(start.isValid() && end.isValid()) << task.startBoundary.toStdString() << task.endBoundary.toStdString();
    EXPECT_LE(before, start);
    EXPECT_LE(start, QDateTime::currentDateTime());
    // The end boundary is three days after the start, with a second of slack for rounding.
    EXPECT_GE(start.secsTo(end), 3 * 24 * 3600);
    EXPECT_LE(start.secsTo(end), 3 * 24 * 3600 + 1);
    EXPECT_EQ(task.path, "cmd.exe");
    // The program runs through cmd.exe, quoted with its arguments. When the program succeeds, the
    // task deletes itself with schtasks.exe by its own name.
    EXPECT_EQ(task.arguments, R"(/s /c "")" + program + R"(" --installdir "/opt/my apps" continue-postponed)"
                              R"( && schtasks.exe /delete /tn ")" + task.name + R"(" /f")");
    // S-1-5-18 is the well-known SID of the local system account.
    EXPECT_EQ(task.userId, "S-1-5-18");
    EXPECT_EQ(task.logonType, 5);
    EXPECT_EQ(task.flags, 6);
    // Arguments are logged through QDebug quoting, so inner double quotes appear escaped with
    // backslashes.
    EXPECT_EQ(capture.texts(QtDebugMsg),
              (QStringList{"Task executable path: \"" + program + '"',
                           "Task executable args: " + QString(R"("--installdir \"/opt/my apps\" continue-postponed")"),
                           R"(Setting action executable: "cmd.exe")",
                           "Setting action args: \"" + QString(task.arguments).replace('"', "\\\"") + '"'}));
    EXPECT_EQ(capture.texts(QtInfoMsg), QStringList{"Task successfully registered."});
}

TEST_F(ScheduledTasksTest, AFolderRemovalRunsRmdirSoonAfterRegistration)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Trigger kind 0 gives a registration trigger: it fires 10 seconds after registration, has no
    // start boundary, and ends about 10 seconds from now.
    ASSERT_TRUE(scheduleDirectoryRemoval("Zentor", QDir("/opt/my apps/zentor-0.9.0"), true, 0, 10));

    const ScheduledTask task = onlyTask();
    EXPECT_TRUE(task.name.startsWith("VaroZentor_DelayedTask_"));
    EXPECT_EQ(task.author, "Hemlund Varo Software");
    EXPECT_EQ(task.triggerKind, TaskTriggerKind::Registration);
    EXPECT_EQ(task.delay, "PT10S");
    EXPECT_TRUE(task.startBoundary.isEmpty());
    const QDateTime end = localBoundary(task.endBoundary);
    ASSERT_TRUE(end.isValid()) << task.endBoundary.toStdString();
    EXPECT_GE(before.secsTo(end), 10);
    EXPECT_LE(end, QDateTime::currentDateTime().addSecs(10));
    EXPECT_EQ(task.path, "cmd.exe");
    // Recursive removal adds /s after /q. The path is quoted without escaping, as the second
    // registration shows with a quote inside the path.
    EXPECT_EQ(task.arguments, R"(/c rmdir "/opt/my apps/zentor-0.9.0" /q /s)");
    EXPECT_EQ(task.userId, "S-1-5-18");
    EXPECT_EQ(task.logonType, 5);
    EXPECT_EQ(task.flags, 6);

    // Removed so that onlyTask sees the second registration alone.
    ASSERT_TRUE(task_store::remove(task.name) == 0);
    ASSERT_TRUE(scheduleDirectoryRemoval("Zentor", QDir(R"(/opt/a"b)"), false, 0, 10));
    EXPECT_EQ(onlyTask().arguments, R"(/c rmdir "/opt/a"b" /q)");
}

// What a run of the task needs from the registering run: the system start it
// was registered in, the variables that place its files (nothing that changes
// which programs run), and for a removal the real folder it may act in.
TEST_F(ScheduledTasksTest, ARegistrationRecordsWhatItsRunNeeds)
{
    // HOME, XDG_DATA_DIRS and the relaxed-checks variable carry into the task. LD_PRELOAD and
    // PATH, which change what runs, must not, and neither may the system-root variable.
    ScopedEnvironmentVariable home("HOME", "/home/registering");
    ScopedEnvironmentVariable dataDirs("XDG_DATA_DIRS", "/srv/data");
    ScopedEnvironmentVariable relaxed("ZENTOR_RELAX_INSTALLDIR_CHECKS", "keep-rights");
    ScopedEnvironmentVariable preload("LD_PRELOAD", "/tmp/evil.so");
    ScopedEnvironmentVariable path("PATH", "/tmp/evil:/usr/bin");
    QTemporaryDir base;
    ASSERT_TRUE(QDir(base.path()).mkpath("real/zentor-0.9.0"));
    // install is a link to real, so the folder to remove is reached through a link.
    ASSERT_TRUE(QFile::link(base.path() + "/real", base.path() + "/install"));

    ASSERT_TRUE(scheduleDirectoryRemoval("Zentor", QDir(base.path() + "/install/zentor-0.9.0"), true, 0, 10));

    const ScheduledTask task = onlyTask();
    EXPECT_EQ(task.registeredBootId, zentor::platform::bootId().value_or("no boot id"));
    EXPECT_TRUE(task.environment.contains("HOME=/home/registering"));
    EXPECT_TRUE(task.environment.contains("XDG_DATA_DIRS=/srv/data"));
    EXPECT_TRUE(task.environment.contains("ZENTOR_RELAX_INSTALLDIR_CHECKS=keep-rights"));
    for (const QString& variable : task.environment) {
        EXPECT_FALSE(variable.startsWith("LD_PRELOAD=") || variable.startsWith("PATH=")
                     || variable.startsWith("ZENTOR_SYSTEM_ROOT="))
            << variable.toStdString();
    }
    // The removal root is the folder's parent with the link resolved, compared in canonical form
    // so that a temporary path behind a link still matches.
    EXPECT_EQ(task.removalRoot, QFileInfo(base.path() + "/real").canonicalFilePath());
    EXPECT_TRUE(task.lastRunTime.isEmpty());
    // A new task has not run, so it has no last run time and holds the not-run result.
    EXPECT_EQ(task.lastRunResult, zentor::winsim::hresult::taskHasNotRun);

    ASSERT_TRUE(task_store::remove(task.name) == 0);
    ASSERT_TRUE(registerTask("Zentor", program, "continue-postponed", 1, 10));
    EXPECT_TRUE(onlyTask().removalRoot.isEmpty()) << "only a removal acts in a folder";
}

// A removal of a folder that a task is registered for already, and has not
// run yet, is that task's: a run cut short once the task was in place asks
// for it again. Another folder, another way of removing it, or a task that
// has run, makes a task of its own.
TEST_F(ScheduledTasksTest, AFolderRemovalThatIsPendingIsNotRegisteredAgain)
{
    const QDir folder("/opt/varo/zentor-0.9.0");
    // Same tag, folder and recursion as a pending task, so the second request reuses it and logs
    // instead of storing another.
    ASSERT_TRUE(scheduleDirectoryRemoval("Zentor", folder, true, 0, 10));
    const ScheduledTask first = onlyTask();
    MessageCapture capture;
    ASSERT_TRUE(scheduleDirectoryRemoval("Zentor", folder, true, 0, 10));
    EXPECT_EQ(onlyTask(), first);
    EXPECT_TRUE(capture.contains(QtInfoMsg, "The removal of the directory is scheduled already: "
                                            "\"/opt/varo/zentor-0.9.0\""));

    // Non-recursive, another folder and another tag each differ in one respect and each add a
    // task, making four.
    ASSERT_TRUE(scheduleDirectoryRemoval("Zentor", folder, false, 0, 10));
    ASSERT_TRUE(scheduleDirectoryRemoval("Zentor", QDir("/opt/varo/zentor-0.8.0"), true, 0, 10));
    ASSERT_TRUE(scheduleDirectoryRemoval("Other", folder, true, 0, 10));
    EXPECT_EQ(task_store::names().size(), 4);

    // Marking the first task as run with a failing result means it is no longer pending, so the
    // same request registers a fifth task.
    ScheduledTask ran = first;
    ran.lastRunTime = QDateTime::currentDateTime().toString(Qt::ISODate);
    ran.lastRunResult = 0x80070091;
    ASSERT_EQ(task_store::save(ran), 0);
    ASSERT_TRUE(scheduleDirectoryRemoval("Zentor", folder, true, 0, 10));
    EXPECT_EQ(task_store::names().size(), 5);
}

TEST_F(ScheduledTasksTest, ASystemRestartRunsShutdown)
{
    MessageCapture capture;
    // Restart tasks use the registration trigger, delayed by the given 30 seconds.
    ASSERT_TRUE(scheduleSystemRestart("Zentor", 30));
    const ScheduledTask task = onlyTask();
    EXPECT_TRUE(task.name.startsWith("VaroZentor_DelayedTask_"));
    EXPECT_EQ(task.triggerKind, TaskTriggerKind::Registration);
    EXPECT_EQ(task.delay, "PT30S");
    EXPECT_EQ(task.path, "cmd.exe");
    EXPECT_EQ(task.arguments, "/c shutdown /r /t 1 /d p:3:2");
    EXPECT_TRUE(capture.contains(QtInfoMsg, "Scheduling system restart in 30 seconds..."));
}

TEST_F(ScheduledTasksTest, TwoRegistrationsAreTwoTasks)
{
    // Program runs are not matched against existing tasks the way folder removals are, so
    // identical registrations give two tasks.
    ASSERT_TRUE(registerTask("Zentor", program, "", 1, 10));
    ASSERT_TRUE(registerTask("Zentor", program, "", 1, 10));
    EXPECT_EQ(task_store::names().size(), 2);
}

TEST_F(ScheduledTasksTest, RefusesWhatCannotBeRunOrRemovedSafely)
{
    MessageCapture capture;
    // An empty program is refused before any task is made.
    EXPECT_FALSE(registerTask("Zentor", "", "args", 1, 10));
    EXPECT_EQ(capture.texts(QtWarningMsg), QStringList{"Empty executable passed."});

    // Empty, the current folder, a relative path, the root, and a path that climbs back to the
    // root are all refused with the same warning. None of them leaves a task.
    for (const QString& path : {QString(), QString("."), QString("zentor-0.9.0"), QString("/"), QString("/opt/..")}) {
        EXPECT_FALSE(scheduleDirectoryRemoval("Zentor", QDir(path), true, 0, 10)) << path.toStdString();
        EXPECT_TRUE(capture.contains(QtWarningMsg, "Refusing to schedule the removal of directory:"));
    }
    EXPECT_TRUE(task_store::names().isEmpty());
}

// A task runs its program as the system: one that someone else could change,
// or put where nothing is yet, would run their code.
TEST_F(ScheduledTasksTest, RefusesAProgramThatAnotherUserCouldChange)
{
    // Giving a file to another user needs root, so cases that need it are skipped otherwise.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        bool needsRoot = false;
        std::function<QString(const QString& folder)> place; // the program's path
        QString why;
    } cases[] = {
        {.name = "a program of another user", .needsRoot = true,
         .place =
             [this](const QString& folder) {
                 QFile::copy(program, folder + "/zentor");
                 // lchown gives the copy to uid and gid 65534 without following links; the
                 // expected reason names that user.
                 EXPECT_EQ(::lchown(QFile::encodeName(folder + "/zentor").constData(), 65534, 65534), 0);
                 return folder + "/zentor";
             },
         .why = "/zentor belongs to user 65534"},
        {.name = "a folder on the way that everyone may write",
         .place =
             [this](const QString& folder) {
                 QFile::copy(program, folder + "/zentor");
                 // In Qt's permission flags, 0x7777 sets read, write and execute for owner, user,
                 // group and other, so the program's folder becomes writable by everyone.
                 QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
                 return folder + "/zentor";
             },
         .why = " is writable by everyone"},
        {.name = "a link to the program",
         .place =
             [this](const QString& folder) {
                 // The link points to the fixture's valid program, yet the link itself is refused.
                 QFile::link(program, folder + "/zentor");
                 return folder + "/zentor";
             },
         .why = "/zentor is a link"},
        {.name = "no program there yet",
         .place = [](const QString& folder) { return folder + "/zentor"; },
         .why = "/zentor cannot be examined: No such file or directory"},
        {.name = "a relative path", .place = [](const QString&) { return QString("zentor"); },
         .why = "zentor is not an absolute path"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.needsRoot && !root)
            continue;
        QTemporaryDir folder;
        const QString path = test.place(folder.path());
        MessageCapture capture;

        EXPECT_FALSE(registerTask("Zentor", path, "continue-postponed", 1, 10));

        EXPECT_TRUE(task_store::names().isEmpty());
        const QStringList warnings = capture.texts(QtWarningMsg);
        // Exactly one warning is expected: its prefix names the path and its end carries the
        // case's reason.
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].startsWith("Refusing to schedule " + path + " to run as the system account: "))
            << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].endsWith(test.why)) << warnings[0].toStdString();
        // checkTaskProgram gives the same text as its error, so registerTask's warning is that
        // message.
        ASSERT_FALSE(checkTaskProgram(path).has_value());
        EXPECT_EQ(checkTaskProgram(path).error(), warnings[0]);
    }
    // A bare cmd.exe passes although it is not absolute, while the relative zentor above is
    // refused.
    EXPECT_TRUE(checkTaskProgram("cmd.exe").has_value()) << "no program of its own";
}

// A postponed run's tasks, found again by what they run: the arguments,
// whatever the program, of the tag's tasks at system start.
TEST_F(ScheduledTasksTest, FindsAndDeletesTheStartupTasksThatRunTheArguments)
{
    const QString arguments = R"(--installdir "/opt/my apps" continue-postponed)";
    // The names in the store minus those known before, expected to be exactly one: the task just
    // registered.
    const auto onlyNewTask = [](const QStringList& before) {
        QStringList names = task_store::names();
        for (const QString& name : before)
            names.removeOne(name);
        EXPECT_EQ(names.size(), 1);
        return names.value(0);
    };
    ASSERT_TRUE(registerTask("Zentor", program, arguments, 1, 10));
    const QString first = onlyNewTask({});
    QFile::copy(program, programs.filePath("other"));
    ASSERT_TRUE(registerTask("Zentor", programs.filePath("other"), arguments, 1, 10));
    const QString second = onlyNewTask({first});
    // Decoys with other arguments, another tag, and trigger kind 0, none of which may be found.
    ASSERT_TRUE(registerTask("Zentor", program, R"(--installdir "/opt/other" continue-postponed)", 1, 10));
    ASSERT_TRUE(registerTask("Other", program, arguments, 1, 10));
    ASSERT_TRUE(registerTask("Zentor", program, arguments, 0, 10));
    // A copy of the first task under a name that differs only in its last hex digit, whose action
    // runs the program directly instead of through cmd.exe. It must not be found either.
    ScheduledTask anotherShape = task_store::load(first).value();
    anotherShape.name = first.left(first.size() - 1) + (first.endsWith('0') ? "1" : "0");
    anotherShape.path = program;
    ASSERT_EQ(task_store::save(anotherShape), 0);

    QStringList found = startupTasksWith("Zentor", arguments);
    // Both lists are sorted, so the store's order does not matter.
    found.sort();
    QStringList expected{first, second};
    expected.sort();
    EXPECT_EQ(found, expected);

    EXPECT_TRUE(deleteTask(first));
    // Deleting a task that is already gone still succeeds.
    EXPECT_TRUE(deleteTask(first)) << "gone already";
    EXPECT_EQ(startupTasksWith("Zentor", arguments), QStringList{second});
    // With DeleteTask failing, deletion reports the call's result, and the task stays findable.
    failCall("ITaskFolder::DeleteTask", "0x80070005");
    MessageCapture capture;
    EXPECT_FALSE(deleteTask(second));
    EXPECT_EQ(capture.texts(QtWarningMsg), QStringList{"Failed to delete the task " + second + " 0x80070005"});
    EXPECT_EQ(startupTasksWith("Zentor", arguments), QStringList{second});
}

// A program knows the task it runs for from the task runner's variable, and
// only while that task runs: a name handed down to another program, or left
// from an earlier run, names no task of its own.
TEST_F(ScheduledTasksTest, KnowsTheTaskItRunsForOnlyWhileItRuns)
{
    ASSERT_TRUE(registerTask("Zentor", program, "continue-postponed", 1, 10));
    const QString name = onlyTask().name;
    // With no variable set, there is no running task.
    EXPECT_EQ(runningTaskName(), "");

    ScopedEnvironmentVariable running(zentor::winsim::runningTaskVariable(), name.toUtf8());
    // The variable names a task that has not started, so it names no running task.
    EXPECT_EQ(runningTaskName(), "") << "not run yet";
    ScheduledTask task = onlyTask();
    // The name counts only while the stored result is the running result. Any other result, here
    // 1, means the task has ended.
    task.lastRunResult = zentor::winsim::hresult::taskRunning;
    ASSERT_EQ(task_store::save(task), 0);
    EXPECT_EQ(runningTaskName(), name);
    task.lastRunResult = 1;
    ASSERT_EQ(task_store::save(task), 0);
    EXPECT_EQ(runningTaskName(), "") << "ended";

    // A name that is not in the store is ignored.
    ScopedEnvironmentVariable gone(zentor::winsim::runningTaskVariable(), "VaroZentor_StartupTask_gone");
    EXPECT_EQ(runningTaskName(), "");
}

TEST_F(ScheduledTasksTest, EachFailingCallIsReportedAndLeavesNoTask)
{
    // Each case fails one COM call and expects registerTask to fail with that call's warnings and
    // to store nothing.
    const struct {
        const char* call;
        int triggerKind;
        const char* hresult;
        QStringList warnings;
    } cases[] = {
        {.call = "CoInitialize", .triggerKind = 1, .hresult = "0x8001010e",
         .warnings = {"Failed to initialize COM: 0x8001010e"}},
        {.call = "CoCreateInstance", .triggerKind = 1, .hresult = "0x80040154",
         .warnings = {"Failed to create an instance of ITaskService: 0x80040154"}},
        {.call = "ITaskService::Connect", .triggerKind = 1, .hresult = "0x80070005",
         .warnings = {"ITaskService::Connect failed: 0x80070005"}},
        {.call = "ITaskService::GetFolder", .triggerKind = 1, .hresult = "0x80070002",
         .warnings = {"Cannot get root task folder: 0x80070002"}},
        {.call = "ITaskService::NewTask", .triggerKind = 1, .hresult = "0x8007000e",
         .warnings = {"Failed to create a task definition: 0x8007000e"}},
        {.call = "ITaskDefinition::get_RegistrationInfo", .triggerKind = 1, .hresult = "0x80004005",
         .warnings = {"Cannot get reg info: 0x80004005"}},
        {.call = "IRegistrationInfo::put_Author", .triggerKind = 1, .hresult = "0x80004005",
         .warnings = {"Cannot put identification info: 0x80004005"}},
        {.call = "ITaskDefinition::get_Settings", .triggerKind = 1, .hresult = "0x80004005",
         .warnings = {"Cannot get settings: 0x80004005"}},
        {.call = "ITaskDefinition::get_Triggers", .triggerKind = 1, .hresult = "0x80004005",
         .warnings = {"Cannot get trigger collection: 0x80004005"}},
        {.call = "ITriggerCollection::Create", .triggerKind = 0, .hresult = "0x80070057",
         .warnings = {"Cannot create trigger: 0x80070057"}},
        {.call = "IBootTrigger::QueryInterface", .triggerKind = 1, .hresult = "0x80004002",
         .warnings = {"QueryInterface call failed on IBootTrigger: 0x80004002"}},
        {.call = "IBootTrigger::put_Delay", .triggerKind = 1, .hresult = "0x80070057",
         .warnings = {"Cannot put boot trigger delay: 0x80070057"}},
        {.call = "IRegistrationTrigger::QueryInterface", .triggerKind = 0, .hresult = "0x80004002",
         .warnings = {"QueryInterface call failed on IRegistrationTrigger: 0x80004002"}},
        {.call = "IRegistrationTrigger::put_Delay", .triggerKind = 0, .hresult = "0x80070057",
         .warnings = {"Cannot put registration trigger delay: 0x80070057"}},
        {.call = "IRegistrationTrigger::put_EndBoundary", .triggerKind = 0, .hresult = "0x80070057",
         .warnings = {"Cannot put registration trigger end boundary: 0x80070057"}},
        {.call = "ITaskDefinition::get_Actions", .triggerKind = 1, .hresult = "0x80004005",
         .warnings = {"Cannot get action collection: 0x80004005"}},
        {.call = "IActionCollection::Create", .triggerKind = 1, .hresult = "0x80004005",
         .warnings = {"Cannot create action: 0x80004005"}},
        {.call = "IExecAction::QueryInterface", .triggerKind = 1, .hresult = "0x80004002",
         .warnings = {"QueryInterface call failed for IExecAction: 0x80004002"}},
        {.call = "IExecAction::put_Path", .triggerKind = 1, .hresult = "0x80070057",
         .warnings = {"Cannot set action executable path: 0x80070057", "Failed to setup task action."}},
        {.call = "IExecAction::put_Arguments", .triggerKind = 0, .hresult = "0x80070057",
         .warnings = {"Cannot set action executable args: 0x80070057", "Failed to setup task action."}},
        {.call = "ITaskFolder::RegisterTaskDefinition", .triggerKind = 1, .hresult = "0x80070005",
         .warnings = {"Error saving the task: 0x80070005"}},
    };
    // failCall rewrites the control file, so a case's failure does not carry into the next. The
    // trigger kind puts the failing call on the path taken: boot-trigger calls need 1 and
    // registration-trigger calls need 0. put_Path and put_Arguments also log that the action could
    // not be set up.
    for (const auto& test : cases) {
        failCall(test.call, test.hresult);
        MessageCapture capture;
        EXPECT_FALSE(registerTask("Zentor", program, "", test.triggerKind, 10)) << test.call;
        EXPECT_EQ(capture.texts(QtWarningMsg), test.warnings) << test.call;
        EXPECT_TRUE(task_store::names().isEmpty()) << test.call;
    }
}

TEST_F(ScheduledTasksTest, FailuresWhoseResultsAreNotLookedAtStillRegister)
{
    // Calls whose results registerTask does not check. Failing each one still leaves exactly one
    // task, which is removed before the next case.
    const struct {
        const char* call;
        int triggerKind;
    } cases[] = {
        {.call = "ITaskSettings::put_StartWhenAvailable", .triggerKind = 0},
        {.call = "IBootTrigger::put_StartBoundary", .triggerKind = 1},
        {.call = "IBootTrigger::put_EndBoundary", .triggerKind = 1},
        {.call = "ITaskFolder::DeleteTask", .triggerKind = 0},
    };
    for (const auto& test : cases) {
        failCall(test.call, "0x80004005");
        EXPECT_TRUE(registerTask("Zentor", program, "", test.triggerKind, 10)) << test.call;
        EXPECT_EQ(task_store::names().size(), 1) << test.call;
        for (const QString& name : task_store::names())
            task_store::remove(name);
    }
    // With put_StartWhenAvailable failing, the stored task keeps that setting's default of false,
    // unlike the true a normal registration stores.
    failCall("ITaskSettings::put_StartWhenAvailable", "0x80004005");
    ASSERT_TRUE(registerTask("Zentor", program, "", 0, 10));
    EXPECT_FALSE(onlyTask().startWhenAvailable) << "the default stays";
}

TEST_F(ScheduledTasksTest, AStoreThatCannotBeWrittenFailsTheRegistration)
{
    // A plain file where the tasks folder belongs stops the store from saving, which shows up as
    // the registration error with that result.
    QFile blocker(root.path() + "/tasks");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MessageCapture capture;
    EXPECT_FALSE(registerTask("Zentor", program, "", 0, 10));
    EXPECT_EQ(capture.texts(QtWarningMsg), QStringList{"Error saving the task: 0x80004005"});
}
