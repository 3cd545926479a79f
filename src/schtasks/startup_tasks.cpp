/*
 * Finds again, identifies and deletes the boot-time tasks that registerTask made. Lookups read the
 * stored tasks through the winsim task store, and only deletion goes through a
 * TaskSchedulerConversation. Tasks are matched first by the name prefix for the tag and boot
 * trigger kind, then by the action read back from the stored task.
 */
#include "schtasks/startup_tasks.h"

#include "schtasks/schtasks_log.h"
#include "schtasks/task_texts.h"
#include "winsim/task_action.h"
#include "winsim/task_environment.h"
#include "winsim/task_scheduler.h"
#include "winsim/task_store.h"

namespace common::schtasks {

namespace {

namespace winsim = zentor::winsim;

constexpr int bootTrigger = 1;

} // namespace

QStringList startupTasksWith(const QString& tag, const QString& args)
{
    QStringList found;
    const QString prefix = taskNamePrefix(tag, bootTrigger);
    for (const QString& name : winsim::task_store::names()) {
        // The prefix test keeps other tags and delayed tasks from being loaded; a task that cannot
        // be loaded, or whose action is not read as a program-then-delete action, is skipped.
        if (!name.startsWith(prefix))
            continue;
        const std::optional<winsim::ScheduledTask> task = winsim::task_store::load(name);
        if (!task)
            continue;
        const auto action = winsim::readTaskAction(*task);
        const auto* program = action ? std::get_if<winsim::ProgramThenDeleteTask>(&*action) : nullptr;
        // The arguments must match as whole text; the program itself is not compared.
        if (program && program->argumentText == args)
            found.append(name);
    }
    return found;
}

QString runningTaskName()
{
    const QString name = qEnvironmentVariable(winsim::runningTaskVariable());
    if (name.isEmpty())
        return {};
    // A name handed down to a program that this one started is no task of its own.
    const std::optional<winsim::ScheduledTask> task = winsim::task_store::load(name);
    return task && task->lastRunResult == winsim::hresult::taskRunning ? name : QString();
}

bool deleteTask(const QString& name)
{
    winsim::TaskSchedulerConversation scheduler;
    const winsim::HResult deleted = scheduler.deleteTask(name);
    // A task that is already gone counts as deleted, so deleting the same name twice succeeds.
    if (deleted >= 0 || deleted == winsim::hresult::fileNotFound)
        return true;
    qCWarning(lcSchTasks).noquote() << "Failed to delete the task" << name << hresultText(deleted);
    return false;
}

} // namespace common::schtasks
