#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace zentor::winsim {

// An HRESULT: negative values are failures.
using HResult = qint32;

namespace hresult {
constexpr HResult ok = 0;
constexpr HResult falseOk = 1; // S_FALSE: done already
constexpr HResult fail = HResult(0x80004005);            // E_FAIL
constexpr HResult accessDenied = HResult(0x80070005);    // E_ACCESSDENIED
constexpr HResult invalidArgument = HResult(0x80070057); // E_INVALIDARG
constexpr HResult fileNotFound = HResult(0x80070002);    // no such task
constexpr HResult taskRunning = 0x41301;  // SCHED_S_TASK_RUNNING: the last run has not ended
constexpr HResult taskHasNotRun = 0x41303; // SCHED_S_TASK_HAS_NOT_RUN
} // namespace hresult

enum class TaskTriggerKind { None, Boot, Registration };

// A registered task with every property that its registration set, texts
// verbatim; the other properties hold the Task Scheduler's defaults.
struct ScheduledTask {
    QString name;
    QString author;
    bool startWhenAvailable = false;
    bool disallowStartIfOnBatteries = true;
    bool stopIfGoingOnBatteries = true;
    QString deleteExpiredTaskAfter;
    TaskTriggerKind triggerKind = TaskTriggerKind::None;
    QString delay;
    QString startBoundary; // local date and time, ISO form, no zone
    QString endBoundary;
    QString path;
    QString arguments;
    QString userId;
    int logonType = 0;
    int flags = 0;

    // What this machine keeps beside the registered properties, for the
    // task runner. Recorded at registration:
    QString registeredBootId; // the system start during which the task was registered
    QStringList environment;  // "NAME=value": the registering run's variables that its program gets
    QString removalRoot;      // a folder removal's: the real path of the folder holding it
    // Recorded by the runner; the times are local, in the boundaries' form:
    QString lastRunTime;     // empty before the first run
    QString lastRunBootId;
    HResult lastRunResult = hresult::taskHasNotRun; // the exit code, or an HRESULT

    bool operator==(const ScheduledTask&) const = default;
};

// The Task Scheduler's root folder: the folder "tasks" of the system root,
// one file per task named after it. The task runner (tools/) runs them.
//
// A control file ".failing-calls" there makes calls of the Task Scheduler
// fail, for tests and for trying a failure out end to end: one line per
// call, its name and the HRESULT it returns ("ITaskFolder::RegisterTaskDefinition
// 0x80070005"). The names are listed with TaskSchedulerConversation.
namespace task_store {

// Writes the task atomically, replacing one of the same name; first removes
// what writes of tasks that were killed left in the folder.
HResult save(const ScheduledTask& task);
HResult remove(const QString& name);
std::optional<ScheduledTask> load(const QString& name);
QStringList names();
// The file of the folder that a task runner locks while it works on the
// store. Its name is hidden, as no task's can be.
QString runnerLockName();
// The calls that the control file makes fail, with their results.
QHash<QString, HResult> failingCalls();

} // namespace task_store
} // namespace zentor::winsim
