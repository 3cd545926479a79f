/*
 * Plays the Task Scheduler's COM conversation for the simulated machine. Each step looks its
 * method name up in the failing calls that the task store gives and answers that HRESULT, or ok
 * when the name is absent. Setters write into the one task definition that the conversation holds,
 * and only when their call succeeds; newTask clears that definition, so the steps must come after
 * it in the order a client would make them. Registering copies the definition, adds the name,
 * user, boot id, a filtered environment and the removal root, and saves it to the task store;
 * deleting removes it there.
 */
#include "winsim/task_scheduler.h"

#include "platform/process_status.h"
#include "winsim/task_action.h"
#include "winsim/task_environment.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <utility>

namespace zentor::winsim {

namespace {

// Whether this thread has initialised COM: a second CoInitialize answers S_FALSE.
thread_local bool threadComInitialized = false;

// A folder removal may only ever act in the folder that holds the folder now:
// its real path, links resolved; empty when it cannot be found.
QString removalRoot(const ScheduledTask& task)
{
    // Only a folder removal gets a root; any other action, or one that cannot be read, gets an
    // empty one.
    const auto action = readTaskAction(task);
    if (!action || !std::holds_alternative<FolderRemoval>(*action))
        return {};
    // The folder's parent is resolved, not the folder itself: "/data/app/cache" gives the real
    // path of "/data/app", and the result is empty when that parent does not exist.
    return QFileInfo(QFileInfo(std::get<FolderRemoval>(*action).folder).path()).canonicalFilePath();
}

} // namespace

TaskSchedulerConversation::TaskSchedulerConversation()
    : failing(task_store::failingCalls())
{
}

HResult TaskSchedulerConversation::call(const QString& name) const
{
    // Names are whole method names such as "ITaskService::Connect".
    return failing.value(name, hresult::ok);
}

template <typename T>
HResult TaskSchedulerConversation::put(const QString& name, T ScheduledTask::*property, const T& value)
{
    const HResult result = call(name);
    // Negative values are failures and leave the definition as it was; a non-negative value listed
    // among the failing calls is still answered, and the value is stored.
    if (result >= 0)
        definition.*property = value;
    return result;
}

QString TaskSchedulerConversation::triggerInterface() const
{
    // Any kind other than Boot reports as the registration trigger, so trigger setters take their
    // interface name from the kind chosen in createTrigger.
    return definition.triggerKind == TaskTriggerKind::Boot ? QStringLiteral("IBootTrigger")
                                                           : QStringLiteral("IRegistrationTrigger");
}

HResult TaskSchedulerConversation::coInitialize()
{
    if (const HResult result = call(QStringLiteral("CoInitialize")); result < 0)
        return result;
    // The flag is per thread: the first call on a thread answers ok, each later one on it falseOk,
    // and nothing here clears it.
    const bool before = std::exchange(threadComInitialized, true);
    return before ? hresult::falseOk : hresult::ok;
}

HResult TaskSchedulerConversation::createTaskService()
{
    return call(QStringLiteral("CoCreateInstance"));
}

HResult TaskSchedulerConversation::connect()
{
    return call(QStringLiteral("ITaskService::Connect"));
}

HResult TaskSchedulerConversation::getRootFolder()
{
    return call(QStringLiteral("ITaskService::GetFolder"));
}

HResult TaskSchedulerConversation::newTask()
{
    // What earlier setters stored is dropped even when NewTask then fails.
    definition = ScheduledTask{};
    return call(QStringLiteral("ITaskService::NewTask"));
}

HResult TaskSchedulerConversation::getRegistrationInfo()
{
    return call(QStringLiteral("ITaskDefinition::get_RegistrationInfo"));
}

HResult TaskSchedulerConversation::putAuthor(const QString& author)
{
    return put(QStringLiteral("IRegistrationInfo::put_Author"), &ScheduledTask::author, author);
}

HResult TaskSchedulerConversation::getSettings()
{
    return call(QStringLiteral("ITaskDefinition::get_Settings"));
}

HResult TaskSchedulerConversation::putStartWhenAvailable(bool value)
{
    return put(QStringLiteral("ITaskSettings::put_StartWhenAvailable"), &ScheduledTask::startWhenAvailable, value);
}

HResult TaskSchedulerConversation::putDisallowStartIfOnBatteries(bool value)
{
    return put(QStringLiteral("ITaskSettings::put_DisallowStartIfOnBatteries"),
               &ScheduledTask::disallowStartIfOnBatteries, value);
}

HResult TaskSchedulerConversation::putStopIfGoingOnBatteries(bool value)
{
    return put(QStringLiteral("ITaskSettings::put_StopIfGoingOnBatteries"), &ScheduledTask::stopIfGoingOnBatteries,
               value);
}

HResult TaskSchedulerConversation::putDeleteExpiredTaskAfter(const QString& duration)
{
    return put(QStringLiteral("ITaskSettings::put_DeleteExpiredTaskAfter"), &ScheduledTask::deleteExpiredTaskAfter,
               duration);
}

HResult TaskSchedulerConversation::getTriggers()
{
    return call(QStringLiteral("ITaskDefinition::get_Triggers"));
}

HResult TaskSchedulerConversation::createTrigger(TaskTriggerKind kind)
{
    // The stored kind gates the trigger queries below, which answer invalidArgument when it does
    // not match.
    return put(QStringLiteral("ITriggerCollection::Create"), &ScheduledTask::triggerKind, kind);
}

HResult TaskSchedulerConversation::queryBootTrigger()
{
    if (definition.triggerKind != TaskTriggerKind::Boot)
        return hresult::invalidArgument;
    return call(QStringLiteral("IBootTrigger::QueryInterface"));
}

HResult TaskSchedulerConversation::queryRegistrationTrigger()
{
    if (definition.triggerKind != TaskTriggerKind::Registration)
        return hresult::invalidArgument;
    return call(QStringLiteral("IRegistrationTrigger::QueryInterface"));
}

HResult TaskSchedulerConversation::putDelay(const QString& duration)
{
    // With a boot trigger this looks up "IBootTrigger::put_Delay"; with a registration trigger,
    // "IRegistrationTrigger::put_Delay".
    return put(triggerInterface() + QStringLiteral("::put_Delay"), &ScheduledTask::delay, duration);
}

HResult TaskSchedulerConversation::putStartBoundary(const QString& boundary)
{
    return put(triggerInterface() + QStringLiteral("::put_StartBoundary"), &ScheduledTask::startBoundary, boundary);
}

HResult TaskSchedulerConversation::putEndBoundary(const QString& boundary)
{
    return put(triggerInterface() + QStringLiteral("::put_EndBoundary"), &ScheduledTask::endBoundary, boundary);
}

HResult TaskSchedulerConversation::getActions()
{
    return call(QStringLiteral("ITaskDefinition::get_Actions"));
}

HResult TaskSchedulerConversation::createExecAction()
{
    return call(QStringLiteral("IActionCollection::Create"));
}

HResult TaskSchedulerConversation::queryExecAction()
{
    return call(QStringLiteral("IExecAction::QueryInterface"));
}

HResult TaskSchedulerConversation::putPath(const QString& path)
{
    return put(QStringLiteral("IExecAction::put_Path"), &ScheduledTask::path, path);
}

HResult TaskSchedulerConversation::putArguments(const QString& arguments)
{
    return put(QStringLiteral("IExecAction::put_Arguments"), &ScheduledTask::arguments, arguments);
}

HResult TaskSchedulerConversation::deleteTask(const QString& name)
{
    // A failing DeleteTask stops before the store is touched; otherwise the store's own answer is
    // returned.
    if (const HResult result = call(QStringLiteral("ITaskFolder::DeleteTask")); result < 0)
        return result;
    return task_store::remove(name);
}

HResult TaskSchedulerConversation::registerTaskDefinition(const QString& name, const QString& userId, int logonType,
                                                          int flags)
{
    if (const HResult result = call(QStringLiteral("ITaskFolder::RegisterTaskDefinition")); result < 0)
        return result;
    // Working on a copy leaves the definition as built, so it can be registered again under
    // another name.
    ScheduledTask task = definition;
    task.name = name;
    task.userId = userId;
    task.logonType = logonType;
    task.flags = flags;
    // Without a boot id the task records an empty one.
    task.registeredBootId = platform::bootId().value_or(QString());
    // This process's environment, filtered, so that a later run keeps the registering run's home,
    // language and ZENTOR_ switches.
    task.environment = taskEnvironment(QProcessEnvironment::systemEnvironment().toStringList());
    // Fixed at registration, from where the folder's parent resolves now, not when the task runs.
    task.removalRoot = removalRoot(task);
    return task_store::save(task);
}

} // namespace zentor::winsim
