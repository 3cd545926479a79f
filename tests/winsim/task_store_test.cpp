#include "winsim/task_scheduler.h"
#include "file_modes.h"
#include "scoped_environment.h"
#include "winsim/task_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zentor::winsim;
using zentor::support::modeOf;

TEST(TaskStore, KeepsATaskVerbatimAndReplacesOneOfTheSameName)
{
    ScopedSystemRoot root;
    ScheduledTask task;
    task.name = "Task with blanks & \"quotes\"";
    task.author = "Author ü";
    task.triggerKind = TaskTriggerKind::Boot;
    task.arguments = R"(/s /c ""C:\x y.exe" a && b")";
    task.logonType = 5;
    task.registeredBootId = "0f1e2d3c-aaaa-bbbb-cccc-000000000001";
    task.environment = QStringList{"HOME=/root", "LC_ALL=C.UTF-8"};
    task.removalRoot = "/opt/my apps";
    task.lastRunTime = "2026-11-01T10:00:00";
    task.lastRunBootId = "0f1e2d3c-aaaa-bbbb-cccc-000000000002";
    task.lastRunResult = HResult(0x80070005);
    ASSERT_EQ(task_store::save(task), hresult::ok);
    EXPECT_EQ(task_store::load(task.name), task);
    EXPECT_TRUE(QFile::exists(root.path() + "/tasks/" + task.name));

    task.arguments = "second";
    ASSERT_EQ(task_store::save(task), hresult::ok);
    EXPECT_EQ(task_store::names(), QStringList{task.name});
    EXPECT_EQ(task_store::load(task.name)->arguments, "second");

    EXPECT_EQ(task_store::remove(task.name), hresult::ok);
    EXPECT_EQ(task_store::remove(task.name), hresult::fileNotFound);
    EXPECT_TRUE(task_store::names().isEmpty());
}

// What the task runner will run as root is for others to read at most: a
// record that others could write is narrowed by the next save, the folder
// is made 0755 whatever the creation mask, and a link in the folder's
// place is not followed.
TEST(TaskStore, KeepsItsRecordsFromOtherWriters)
{
    ScopedSystemRoot root;
    ScheduledTask task;
    task.name = "Task";
    const mode_t mask = ::umask(0);
    EXPECT_EQ(task_store::save(task), hresult::ok);
    ::umask(mask);
    const QString record = root.path() + "/tasks/Task";
    EXPECT_EQ(modeOf(root.path() + "/tasks"), 0755u);
    EXPECT_EQ(modeOf(record), 0644u);
    ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0666), 0);
    EXPECT_EQ(task_store::save(task), hresult::ok);
    EXPECT_EQ(modeOf(record), 0644u);

    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(root.path() + "/tasks").removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.path() + "/tasks"));
    EXPECT_EQ(task_store::save(task), hresult::fail);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST(TaskStore, TakesOnlyNamesThatStayInItsFolder)
{
    ScopedSystemRoot root;
    for (const QString& name : {QString(), QString("."), QString(".."), QString(".failing-calls"),
                                QString("../escape"), QString("sub/task"), QString(R"(Folder\Task)"),
                                // The system would write "task".
                                QString("task") + QChar(0) + "x"}) {
        ScheduledTask task;
        task.name = name;
        EXPECT_EQ(task_store::save(task), hresult::invalidArgument) << name.toStdString();
        EXPECT_EQ(task_store::remove(name), hresult::invalidArgument) << name.toStdString();
    }
    EXPECT_TRUE(task_store::names().isEmpty());
    EXPECT_FALSE(QFile::exists(root.path() + "/escape"));
    EXPECT_FALSE(QFile::exists(root.path() + "/tasks/task"));
}

TEST(TaskStore, TheControlFileMakesNamedCallsFail)
{
    ScopedSystemRoot root;
    QDir(root.path()).mkpath("tasks");
    QFile control(root.path() + "/tasks/.failing-calls");
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.write("ITaskService::Connect 0x80070005\n"
                  "  IBootTrigger::put_Delay   -2147024809  \n"
                  "not a line\n"
                  "ITaskService::NewTask notanumber\n");
    control.close();

    const QHash<QString, HResult> expected{{"ITaskService::Connect", HResult(0x80070005)},
                                           {"IBootTrigger::put_Delay", HResult(0x80070057)}};
    EXPECT_EQ(task_store::failingCalls(), expected);

    TaskSchedulerConversation scheduler;
    EXPECT_GE(scheduler.coInitialize(), 0);
    EXPECT_EQ(scheduler.connect(), HResult(0x80070005));
    EXPECT_EQ(scheduler.newTask(), hresult::ok);
    EXPECT_EQ(scheduler.createTrigger(TaskTriggerKind::Registration), hresult::ok);
    EXPECT_EQ(scheduler.putDelay("PT1S"), hresult::ok) << "the registration trigger's delay is another call";
    EXPECT_EQ(scheduler.queryBootTrigger(), hresult::invalidArgument) << "not the trigger that was made";
}

// A record written before the runner kept its bookkeeping reads as a task
// that has not run.
TEST(TaskStore, AnOlderRecordHasNotRun)
{
    ScopedSystemRoot root;
    QDir(root.path()).mkpath("tasks");
    QFile record(root.path() + "/tasks/VaroZentor_DelayedTask_1");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"name": "VaroZentor_DelayedTask_1", "trigger": "registration", "path": "cmd.exe"})");
    record.close();

    const std::optional<ScheduledTask> task = task_store::load("VaroZentor_DelayedTask_1");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->triggerKind, TaskTriggerKind::Registration);
    EXPECT_EQ(task->lastRunResult, hresult::taskHasNotRun);
    EXPECT_TRUE(task->lastRunTime.isEmpty());
    EXPECT_TRUE(task->registeredBootId.isEmpty());
}

// Tasks have no store lock: a save removes what saves that a kill cut short
// left beside the records (the marked temporary, which no lock holds), of
// this task and of any other, since each task takes a fresh name and no
// later save of that name comes; nothing else goes.
TEST(TaskStore, ASaveRemovesWhatKilledSavesOfAnyTaskLeft)
{
    ScopedSystemRoot root;
    ScheduledTask task;
    task.name = "Task";
    ASSERT_EQ(task_store::save(task), hresult::ok);
    const QDir tasks(root.path() + "/tasks");
    const QStringList killed{".Task.zentor-unfinished-AbCd12", ".Other.zentor-unfinished-AbCd12"};
    const QStringList others{".Task.zentor-unfinished-AbCd1", "Task.AbCd12"};
    for (const QString& name : killed + others) {
        QFile file(tasks.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }

    ASSERT_EQ(task_store::save(task), hresult::ok);
    QStringList expected = others;
    expected << "Task";
    expected.sort();
    QStringList entries = tasks.entryList(QDir::Files | QDir::Hidden);
    entries.sort();
    EXPECT_EQ(entries, expected);
}
