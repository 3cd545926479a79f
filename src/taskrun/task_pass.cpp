/*
 * runTaskPass finds the tasks folder under the system root and treats a missing folder as a pass
 * with nothing to do. It refuses a folder that others can change, and takes an owner-only lock so
 * that one runner at a time works the store. It then hands each stored task name to
 * TaskPass::handle, which checks who can change the task file, loads it, asks taskTurn whether to
 * delete, wait or run it, and builds its work with taskWork. run records the start before doing
 * the work, then records the result or deletes the task. A problem with one task is logged and the
 * task is kept; the pass goes on with the next one.
 */
#include "taskrun/task_pass.h"

#include "platform/owner_only_lock.h"
#include "platform/trusted_path.h"
#include "taskrun/task_log.h"
#include "taskrun/task_work.h"
#include "winsim/system_root.h"
#include "winsim/task_store.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace zentor::taskrun {

namespace {

using winsim::ScheduledTask;

// Holds the folder, moment and runner uid that every task of one pass shares; its methods are
// const, so no task's handling changes another's.
class TaskPass {
public:
    TaskPass(const QString& folder, const MachineMoment& moment, unsigned runnerUser)
        : folder(folder), moment(moment), runnerUser(runnerUser)
    {
    }

    void handle(const QString& name) const;

private:
    void keep(const QString& name, const QString& why) const;
    void remove(const QString& name, const char* why) const;
    void run(ScheduledTask task, const TaskWork& work) const;

    QString folder;
    MachineMoment moment;
    unsigned runnerUser;
};

void TaskPass::keep(const QString& name, const QString& why) const
{
    qCWarning(taskLog).noquote() << QStringLiteral("The task %1 is kept and not run: %2").arg(name, why);
}

// A fileNotFound result counts as deleted; any other negative HResult leaves the task in place and
// logs a warning.
void TaskPass::remove(const QString& name, const char* why) const
{
    const winsim::HResult removed = winsim::task_store::remove(name);
    if (removed < 0 && removed != winsim::hresult::fileNotFound)
        qCWarning(taskLog).noquote() << QStringLiteral("The task %1 %2, but it could not be deleted")
                                            .arg(name, QLatin1String(why));
    else
        qCInfo(taskLog).noquote() << QStringLiteral("The task %1 %2 and is deleted").arg(name, QLatin1String(why));
}

// The checks run in this order, and the first one that fails ends the task's handling for this
// pass.
void TaskPass::handle(const QString& name) const
{
    if (const auto trusted = platform::checkChangeableOnlyBy(QDir(folder).filePath(name), runnerUser); !trusted)
        return keep(name, trusted.error());
    const std::optional<ScheduledTask> task = winsim::task_store::load(name);
    if (!task)
        return keep(name, QStringLiteral("its record cannot be read"));
    const auto turn = taskTurn(*task, moment);
    if (!turn)
        return keep(name, turn.error());
    if (*turn == TaskTurn::Delete)
        return remove(name, "has expired");
    // A waiting task is left untouched, with nothing logged, for a later pass.
    if (*turn == TaskTurn::Wait)
        return;
    const auto work = taskWork(*task, runnerUser, winsim::systemRoot());
    if (!work)
        return keep(name, work.error());
    run(*task, *work);
}

// The task comes by value, so its run fields can be updated and saved without touching the
// caller's copy.
void TaskPass::run(ScheduledTask task, const TaskWork& work) const
{
    // Recorded first: a runner that dies meanwhile leaves a task that has run.
    task.lastRunTime = moment.now.toString(Qt::ISODate);
    task.lastRunBootId = moment.bootId;
    task.lastRunResult = winsim::hresult::taskRunning;
    if (winsim::task_store::save(task) < 0)
        return keep(task.name, QStringLiteral("its run cannot be recorded"));

    const WorkOutcome outcome = doTaskWork(task.name, work);
    // A task that is deleted on success skips the saving of its result.
    if (outcome.deletesTask)
        return remove(task.name, "has succeeded");
    task.lastRunResult = outcome.result;
    if (winsim::task_store::save(task) < 0)
        qCWarning(taskLog).noquote() << QStringLiteral("The result of the task %1 cannot be recorded").arg(task.name);
    // The turn is computed again on the updated record; an error from taskTurn compares unequal to
    // Delete, so the task stays.
    if (taskTurn(task, moment) == TaskTurn::Delete)
        remove(task.name, "has run and expired");
}

} // namespace

std::expected<void, QString> runTaskPass(const MachineMoment& moment, unsigned runnerUser)
{
    const auto folder = winsim::systemRootFolderPath(QStringLiteral("tasks"));
    if (!folder)
        return std::unexpected(QStringLiteral("There is no system root"));
    // With neither a folder nor a link at the path there are no tasks, and the pass succeeds.
    if (!QFileInfo(*folder).isDir() && !QFileInfo(*folder).isSymLink())
        return {};
    if (const auto trusted = platform::checkChangeableOnlyBy(*folder, runnerUser); !trusted)
        return std::unexpected(QStringLiteral("No task runs from a store that others can change: ") + trusted.error());
    const auto lock = platform::OwnerOnlyLock::tryLock(*folder, winsim::task_store::runnerLockName());
    if (!lock) {
        // EWOULDBLOCK means another holder has the lock; any other failure to lock is reported as
        // an error.
        if (lock.error().code != EWOULDBLOCK)
            return std::unexpected(
                QStringLiteral("The task store %1 cannot be locked: %2").arg(*folder, lock.error().reason));
        qCInfo(taskLog).noquote() << "Another task runner is working on the store; this pass leaves the tasks to it";
        return {};
    }
    const TaskPass pass(*folder, moment, runnerUser);
    for (const QString& name : winsim::task_store::names())
        pass.handle(name);
    return {};
}

} // namespace zentor::taskrun
