/*
 * Registers one-shot Task Scheduler tasks by driving a TaskSchedulerConversation through a fixed
 * sequence. It initializes COM, creates and connects the service and gets the root folder. It then
 * makes a task definition and fills in its registration info, settings, trigger and exec action
 * before registering it under a fresh name. Each HResult step goes through succeeded, and the
 * first failure ends registration with false. Directory removal and restart are registerTask calls
 * whose program is cmd.exe with a built command line; directory removal first searches the task
 * store for a matching task that has not run.
 */
#include "schtasks/schtasks.h"

#include "platform/process_status.h"
#include "platform/trusted_path.h"
#include "schtasks/schtasks_log.h"
#include "schtasks/task_texts.h"
#include "winsim/task_action.h"
#include "winsim/task_scheduler.h"
#include "winsim/task_store.h"

#include <QDateTime>
#include <QStringList>

namespace common::schtasks {

namespace {

using zentor::winsim::HResult;
using zentor::winsim::TaskSchedulerConversation;
using zentor::winsim::TaskTriggerKind;

// The trigger kind for a start at system boot; any other value gets a registration trigger.
constexpr int bootTrigger = 1;

// Only negative results are failures; those are logged with the step's text.
bool succeeded(HResult result, const char* failure)
{
    // HResults carry failure in the sign bit, so zero and positive codes both count as success.
    if (result >= 0)
        return true;
    qCWarning(lcSchTasks).noquote() << failure << hresultText(result);
    return false;
}

QString isoNow(qint64 secondsLater)
{
    // Local time in ISO 8601, the form the trigger boundaries take.
    return QDateTime::currentDateTime().addSecs(secondsLater).toString(Qt::ISODate);
}

bool setBootTriggerDelay(qint64 delaySeconds, TaskSchedulerConversation& scheduler)
{
    // The boot trigger must be queried before its delay can be put; the two boundary puts that
    // follow are not checked.
    if (!succeeded(scheduler.queryBootTrigger(), "QueryInterface call failed on IBootTrigger:")
        || !succeeded(scheduler.putDelay(durationText(delaySeconds)), "Cannot put boot trigger delay:"))
        return false;
    // The trigger fires only at a boot between now and three days from now; after that the task
    // expires and the delete-after-expiry setting removes it.
    constexpr qint64 threeDays = 3 * 24 * 60 * 60;
    scheduler.putStartBoundary(isoNow(0));
    scheduler.putEndBoundary(isoNow(threeDays));
    return true;
}

bool setRegistrationTriggerDelay(qint64 delaySeconds, TaskSchedulerConversation& scheduler)
{
    // Stops at the first failing step; the end boundary is now plus the delay, e.g. 60 seconds
    // ahead for a delay of 60.
    return succeeded(scheduler.queryRegistrationTrigger(), "QueryInterface call failed on IRegistrationTrigger:")
           && succeeded(scheduler.putDelay(durationText(delaySeconds)), "Cannot put registration trigger delay:")
           && succeeded(scheduler.putEndBoundary(isoNow(delaySeconds)),
                        "Cannot put registration trigger end boundary:");
}

bool addTrigger(int triggerKind, qint64 delaySeconds, TaskSchedulerConversation& scheduler)
{
    const bool atBoot = triggerKind == bootTrigger;
    // The trigger collection must be fetched before a trigger can be created in it, and the kind
    // chosen here decides which delay setter follows.
    if (!succeeded(scheduler.getTriggers(), "Cannot get trigger collection:")
        || !succeeded(scheduler.createTrigger(atBoot ? TaskTriggerKind::Boot : TaskTriggerKind::Registration),
                      "Cannot create trigger:"))
        return false;
    return atBoot ? setBootTriggerDelay(delaySeconds, scheduler)
                  : setRegistrationTriggerDelay(delaySeconds, scheduler);
}

bool setTaskAction(const QString& executable, const QString& args, const QString& name, int triggerKind,
                   TaskSchedulerConversation& scheduler)
{
    // Other trigger kinds run the executable directly with the caller's arguments.
    QString program = executable;
    QString arguments = args;
    if (triggerKind == bootTrigger) {
        // Run through cmd.exe so that the task deletes itself once the program has succeeded.
        program = QStringLiteral("cmd.exe");
        // For executable C:\a.exe, args -x and name N this yields /s /c ""C:\a.exe" -x &&
        // schtasks.exe /delete /tn "N" /f", so the delete runs only when the program exits with
        // zero.
        arguments = QStringLiteral(R"(/s /c "%1 %2 && schtasks.exe /delete /tn %3 /f")")
                        .arg(quoted(executable), args, quoted(name));
    }
    qCDebug(lcSchTasks) << "Setting action executable:" << program;
    // Path before arguments; either failure is logged and ends the action setup.
    if (!succeeded(scheduler.putPath(program), "Cannot set action executable path:"))
        return false;
    qCDebug(lcSchTasks) << "Setting action args:" << arguments;
    return succeeded(scheduler.putArguments(arguments), "Cannot set action executable args:");
}

// A folder that rmdir may take: absolute, and not a whole file system.
bool isRemovableDirectory(const QDir& dir)
{
    const QString path = dir.path();
    // The path is cleaned before the root test, so a path such as /tmp/.. is taken as the root it
    // names.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !QDir(QDir::cleanPath(path)).isRoot();
}

// Whether a task of the tag and trigger kind that has not run yet removes the
// folder as asked.
bool isRemovalPending(const QString& tag, int triggerKind, const zentor::winsim::FolderRemoval& removal)
{
    // Only tasks whose name carries this tag and trigger kind are loaded; the others are skipped
    // by name alone.
    const QString prefix = taskNamePrefix(tag, triggerKind);
    for (const QString& name : zentor::winsim::task_store::names()) {
        const std::optional<zentor::winsim::ScheduledTask> task =
            name.startsWith(prefix) ? zentor::winsim::task_store::load(name) : std::nullopt;
        // A task that cannot be loaded, or that has a last run time and so has run, does not
        // count.
        if (!task || !task->lastRunTime.isEmpty())
            continue;
        const auto action = zentor::winsim::readTaskAction(*task);
        const auto* pending = action ? std::get_if<zentor::winsim::FolderRemoval>(&*action) : nullptr;
        // Folder and recursion must both match, so a recursive and a plain removal of one folder
        // are different tasks.
        if (pending && pending->folder == removal.folder && pending->recursive == removal.recursive)
            return true;
    }
    return false;
}

} // namespace

std::expected<void, QString> checkTaskProgram(const QString& executable)
{
    // The check is skipped only for exactly the text cmd.exe; a full path to it is checked like
    // any other program.
    if (executable == QLatin1String("cmd.exe"))
        return {};
    if (const auto trusted = zentor::platform::checkChangeableOnlyBy(executable, zentor::platform::effectiveUser());
        !trusted)
        return std::unexpected(
            QStringLiteral("Refusing to schedule %1 to run as the system account: %2").arg(executable, trusted.error()));
    return {};
}

bool registerTask(const QString& tag, const QString& executable, const QString& args, int triggerKind,
                  qint64 delaySeconds)
{
    // An empty program is refused before any COM work.
    if (executable.isEmpty()) {
        qCWarning(lcSchTasks) << "Empty executable passed.";
        return false;
    }
    if (const auto trusted = checkTaskProgram(executable); !trusted) {
        qCWarning(lcSchTasks).noquote() << trusted.error();
        return false;
    }
    qCDebug(lcSchTasks) << "Task executable path:" << executable;
    qCDebug(lcSchTasks) << "Task executable args:" << args;

    // Each step needs the one before it; the chain stops at the first failure, which succeeded has
    // already logged.
    TaskSchedulerConversation scheduler;
    if (!succeeded(scheduler.coInitialize(), "Failed to initialize COM:")
        || !succeeded(scheduler.createTaskService(), "Failed to create an instance of ITaskService:")
        || !succeeded(scheduler.connect(), "ITaskService::Connect failed:")
        || !succeeded(scheduler.getRootFolder(), "Cannot get root task folder:")
        || !succeeded(scheduler.newTask(), "Failed to create a task definition:")
        || !succeeded(scheduler.getRegistrationInfo(), "Cannot get reg info:")
        || !succeeded(scheduler.putAuthor(QStringLiteral("Hemlund Varo Software")), "Cannot put identification info:")
        || !succeeded(scheduler.getSettings(), "Cannot get settings:"))
        return false;
    // These puts are not checked: start late when the trigger time was missed, start and keep
    // running on battery, and delete the task ten seconds after it expires.
    scheduler.putStartWhenAvailable(true);
    scheduler.putDisallowStartIfOnBatteries(false);
    scheduler.putStopIfGoingOnBatteries(false);
    scheduler.putDeleteExpiredTaskAfter(QStringLiteral("PT10S"));

    // The action collection is fetched only after the trigger is set, and the exec action is
    // queried before its path and arguments can be put.
    if (!addTrigger(triggerKind, delaySeconds, scheduler)
        || !succeeded(scheduler.getActions(), "Cannot get action collection:")
        || !succeeded(scheduler.createExecAction(), "Cannot create action:")
        || !succeeded(scheduler.queryExecAction(), "QueryInterface call failed for IExecAction:"))
        return false;

    // A fresh UUID per registration, so the self-delete command of a boot task names exactly this
    // task.
    const QString name = taskName(tag, triggerKind);
    if (!setTaskAction(executable, args, name, triggerKind, scheduler)) {
        qCWarning(lcSchTasks) << "Failed to setup task action.";
        return false;
    }
    // Its result is not checked; createOrUpdate below would also replace a task of that name.
    scheduler.deleteTask(name);
    constexpr int serviceAccountLogon = 5; // TASK_LOGON_SERVICE_ACCOUNT
    constexpr int createOrUpdate = 6;      // TASK_CREATE_OR_UPDATE
    // Registered to run as the system account the header names; any failure to save is logged and
    // ends the registration.
    if (!succeeded(scheduler.registerTaskDefinition(name, QStringLiteral("S-1-5-18"), serviceAccountLogon,
                                                    createOrUpdate),
                   "Error saving the task:"))
        return false;
    qCInfo(lcSchTasks) << "Task successfully registered.";
    return true;
}

bool scheduleDirectoryRemoval(const QString& tag, const QDir& dir, bool recursive, int triggerKind,
                              qint64 delaySeconds)
{
    if (!isRemovableDirectory(dir)) {
        qCWarning(lcSchTasks) << "Refusing to schedule the removal of directory:" << dir.path();
        return false;
    }
    // The native absolute path is both what rmdir gets and what the pending-task check compares.
    const QString folder = QDir::toNativeSeparators(dir.absolutePath());
    // A run cut short once its task was in place may ask for the removal
    // again: one task removes the folder.
    if (isRemovalPending(tag, triggerKind, {folder, recursive})) {
        qCInfo(lcSchTasks) << "The removal of the directory is scheduled already:" << folder;
        return true;
    }
    // For C:\data, recursive, this gives /c rmdir "C:\data" /q /s, where /q keeps rmdir from
    // asking for a confirmation that nobody could give.
    QStringList arguments{QStringLiteral("/c"), QStringLiteral("rmdir"), quoted(folder), QStringLiteral("/q")};
    if (recursive)
        arguments.append(QStringLiteral("/s"));
    // With trigger kind 1, registerTask wraps this command in cmd.exe once more so that the task
    // deletes itself after rmdir succeeds.
    return registerTask(tag, QStringLiteral("cmd.exe"), arguments.join(QLatin1Char(' ')), triggerKind, delaySeconds);
}

bool scheduleSystemRestart(const QString& tag, qint64 delaySeconds)
{
    qCInfo(lcSchTasks) << "Scheduling system restart in" << delaySeconds << "seconds...";
    // Trigger kind 0 means a registration trigger, so the restart command runs delaySeconds after
    // registration.
    return registerTask(tag, QStringLiteral("cmd.exe"), QStringLiteral("/c shutdown /r /t 1 /d p:3:2"), 0,
                        delaySeconds);
}

} // namespace common::schtasks
