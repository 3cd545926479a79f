/*
 * Turns a stored task's action into checked work and then carries that work out. taskWork reads
 * the action's shape, resolves the account, and checks who may change a program before building
 * its launch record. For a folder removal it checks that the folder's parent is the recorded root,
 * and a restart is kept only as its command. doTaskWork dispatches on the variant, logs each step
 * and turns what happened into a WorkOutcome; only a program that ends with 0 asks for the task to
 * be deleted.
 */
#include "taskrun/task_work.h"

#include "platform/system_error.h"
#include "platform/tree_removal.h"
#include "platform/trusted_path.h"
#include "taskrun/task_account.h"
#include "taskrun/task_log.h"
#include "util/command_line.h"
#include "winsim/task_action.h"
#include "winsim/task_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zentor::taskrun {

namespace {

using winsim::HResult;

// A plain search path: a task never takes one from its registration.
const QByteArray searchPath = QByteArrayLiteral("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");

// What a failed system call stands for in a task's result, as Windows reports it.
HResult resultOfError(int code)
{
    // Both permission errors give access denied, and any error number not listed here gives the
    // generic failure.
    switch (code) {
    case ENOENT:
        return HResult(0x80070002); // ERROR_FILE_NOT_FOUND
    case EACCES:
    case EPERM:
        return HResult(0x80070005); // ERROR_ACCESS_DENIED
    case ENOTEMPTY:
        return HResult(0x80070091); // ERROR_DIR_NOT_EMPTY
    default:
        return HResult(0x80004005); // E_FAIL
    }
}

// A shell's exit status for a program that a signal ended.
constexpr int signalStatusBase = 128;

// argv[0] is the program path itself, followed by the split arguments. The task's own variables
// come first in the environment, then the fixed PATH, the system root and the running task's name.
// The program starts in "/" under the resolved account.
ProgramWork programWork(const winsim::ScheduledTask& task, const winsim::ProgramThenDeleteTask& program,
                        const platform::ProcessIdentity& account, const QString& systemRoot)
{
    platform::LaunchRecord launch;
    launch.executable = QFile::encodeName(program.program);
    launch.arguments.append(launch.executable);
    for (const QString& argument : util::splitCommandLine(program.argumentText))
        launch.arguments.append(argument.toUtf8());
    launch.workingDirectory = QByteArrayLiteral("/");
    for (const QString& variable : winsim::taskEnvironment(task.environment))
        launch.environment.append(variable.toUtf8());
    launch.environment.append(searchPath);
    launch.environment.append(QByteArrayLiteral("ZENTOR_SYSTEM_ROOT=") + QFile::encodeName(systemRoot));
    launch.environment.append(QByteArray(winsim::runningTaskVariable()) + '=' + task.name.toUtf8());
    launch.identity = account;
    return {launch};
}

std::expected<TaskWork, QString> removalWork(const winsim::ScheduledTask& task,
                                             const winsim::FolderRemoval& removal)
{
    if (task.removalRoot.isEmpty())
        return std::unexpected(QStringLiteral("its registration recorded no folder for the removal to act in"));
    const QFileInfo folder(removal.folder);
    // The parent is resolved through links before the comparison, so "/a/link/x" passes only if
    // the link leads to the recorded root. A parent that does not exist resolves to empty text,
    // which cannot match, because an empty root was refused above.
    const QString holder = QFileInfo(folder.path()).canonicalFilePath();
    if (holder != task.removalRoot)
        return std::unexpected(QStringLiteral("the folder %1 does not lie in %2, the folder it was registered for")
                                   .arg(removal.folder, task.removalRoot));
    // The recorded root is kept, not the resolved parent, together with only the last component;
    // e.g. "/srv/drop/old" with root "/srv/drop" gives the name "old".
    return RemovalWork{task.removalRoot, folder.fileName(), removal.recursive};
}

WorkOutcome runProgram(const QString& taskName, const ProgramWork& work)
{
    const QString program = QFile::decodeName(work.launch.executable);
    qCInfo(taskLog).noquote() << QStringLiteral("Running the task %1: %2").arg(taskName, program);
    const auto end = platform::runToEnd(work.launch);
    if (!end) {
        qCWarning(taskLog).noquote() << QStringLiteral("The task %1 could not start %2: %3")
                                            .arg(taskName, program, platform::systemErrorText(end.error()));
        return {resultOfError(end.error()), false};
    }
    if (end->signal != 0) {
        qCWarning(taskLog).noquote()
            << QStringLiteral("The program of the task %1 was ended by signal %2").arg(taskName, QString::number(end->signal));
        // By the shell's convention, signal 9 is recorded as 137, and the task is kept.
        return {signalStatusBase + end->signal, false};
    }
    qCInfo(taskLog).noquote()
        << QStringLiteral("The program of the task %1 ended with %2").arg(taskName, QString::number(end->exitCode));
    // A non-zero exit code is recorded and the task is kept for a later pass.
    return {end->exitCode, end->exitCode == 0};
}

WorkOutcome removeFolder(const QString& taskName, const RemovalWork& work)
{
    const QString folder = QDir(work.root).filePath(work.name);
    qCInfo(taskLog).noquote() << QStringLiteral("The task %1 removes the folder %2").arg(taskName, folder);
    // From "/" down, no folder on the way may be a link: the recorded root is a real path.
    const QString fromTop = QDir(QStringLiteral("/")).relativeFilePath(folder);
    // The whole path goes in relative to "/", e.g. root "/srv/drop" and name "old" give
    // "srv/drop/old". A non-recursive task only allows the removal of an empty folder.
    const auto removed = platform::removeTreeBelow(
        QStringLiteral("/"), fromTop,
        work.recursive ? platform::RemovalScope::Everything : platform::RemovalScope::EmptyFolder);
    if (!removed) {
        qCWarning(taskLog).noquote() << QStringLiteral("The task %1 could not remove everything: %2")
                                            .arg(taskName, removed.error().message());
        return {resultOfError(removed.error().code), false};
    }
    // A finished removal records 0 but does not delete the task.
    return {0, false};
}

} // namespace

std::expected<TaskWork, QString> taskWork(const winsim::ScheduledTask& task, unsigned runnerUser,
                                          const QString& systemRoot)
{
    const auto action = winsim::readTaskAction(task);
    if (!action)
        return std::unexpected(QStringLiteral("its action is of no shape this machine knows: ") + action.error());
    const auto account = taskAccount(task.userId, runnerUser);
    if (!account)
        return std::unexpected(account.error());
    // The checks run in this order: shape, then account, then the program's trust, because the
    // trust check needs the account's uid.
    if (const auto* program = std::get_if<winsim::ProgramThenDeleteTask>(&*action)) {
        // Whoever could change the program would have it run as the task's account.
        if (const auto trusted = platform::checkChangeableOnlyBy(program->program, account->uid); !trusted)
            return std::unexpected(QStringLiteral("its program may be changed by another user: ") + trusted.error());
        return programWork(task, *program, *account, systemRoot);
    }
    if (const auto* removal = std::get_if<winsim::FolderRemoval>(&*action))
        return removalWork(task, *removal);
    // Reached only when the action is neither a program nor a removal; the restart's command is
    // kept only so it can be reported.
    return RestartWork{std::get<winsim::MachineRestart>(*action).command};
}

WorkOutcome doTaskWork(const QString& taskName, const TaskWork& work)
{
    if (const auto* program = std::get_if<ProgramWork>(&work))
        return runProgram(taskName, *program);
    if (const auto* removal = std::get_if<RemovalWork>(&work))
        return removeFolder(taskName, *removal);
    qCWarning(taskLog).noquote() << QStringLiteral("The task %1 asks for a restart of the machine (%2); "
                                                   "a task never restarts this machine")
                                        .arg(taskName, std::get<RestartWork>(work).command);
    // A restart counts as done with result 0 and keeps the task.
    return {0, false};
}

} // namespace zentor::taskrun
