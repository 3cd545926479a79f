#include "io/input_output.h"
#include "op/pkg_logging.h"
#include "op/pkg_operation.h"
#include "op/postponed_leftovers.h"
#include "op/postponed_operation_store.h"
#include "platform/process_status.h"
#include "platform/tree_removal.h"
#include "schtasks/schtasks.h"
#include "schtasks/startup_tasks.h"
#include "step/failure_reason.h"
#include "step/unpack_step.h"
#include "util/command_line.h"
#include "util/directory_rights.h"
#include "verify/planned_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Postponement: the run ends at the locked-files question, keeping what it
// prepared for a continued run after the next system start, and the clean-up
// of what a postponed run left behind.
namespace zentor::op {

namespace {

// The tag of the tasks that continue postponed operations.
const QString taskTag = QStringLiteral("Zentor");

} // namespace

void PkgOperation::onLockedFilesWorkaroundPostponed()
{
    if (isAsking())
        postpone();
}

void PkgOperation::postpone()
{
    if (hasPostponedOperation()) {
        reportError(QStringLiteral(
            "Postponed operation record is already present, multiple postponed operations are not supported"));
        leaveTheWayForward();
        return;
    }
    qCInfo(lcPkg) << "Postponing operation";
    keepPreparedPackages();
    if (!savePostponedOperation()) {
        leaveTheWayForward();
        return;
    }
    // The task runs the program as root, which changes no installation that
    // another user may change: a run of a user other than root postpones
    // for that user's own continue-postponed alone.
    const bool taskFinishes = util::isProcessElevated();
    if (taskFinishes && !scheduleDelayedRun()) {
        reportError(QStringLiteral("Failed to schedule delayed Package Manager execution"));
        deletePostponedOperation();
        leaveTheWayForward();
        return;
    }
    // No clean-up: the continued run needs the package files and the
    // unpacked folders.
    qCInfo(lcPkg) << "Installation postponed";
    io->printComment(postponementNotice(taskFinishes));
    finish(true);
}

// The run ends well and changes nothing yet: the user is told that it waits,
// and what finishes it.
QString PkgOperation::postponementNotice(bool taskFinishes) const
{
    const QString command = util::joinCommandLine({QDir::toNativeSeparators(QCoreApplication::applicationFilePath())})
                            + QLatin1Char(' ') + continuationArguments();
    if (taskFinishes)
        return QStringLiteral("The run is postponed: a task runs \"%1\" after the next system start to finish it; "
                              "that command finishes it sooner, once no program holds its files.")
            .arg(command);
    return QStringLiteral("The run is postponed: run \"%1\" to finish it once no program holds its files (after the "
                          "next system start at the latest). No task finishes it: a task runs as root, which changes "
                          "no installation that user %2 may change.")
        .arg(command, QString::number(platform::effectiveUser()));
}

// The download folder is emptied by the clean-up of whatever run comes next:
// the prepared packages move aside for the continued run, keeping the layout
// an unpack makes. A package that cannot move stays where it is.
void PkgOperation::keepPreparedPackages()
{
    const QString keptDir = postponedPackagesFolder(tempDir);
    QDir().mkpath(keptDir + QStringLiteral("/zentor-unpacked"));
    // Removed only if the postponement fails after all.
    cleanupStep->scheduleRemoveDir(QDir(keptDir));
    for (step::InstallStep::InstallRequest& request : preparedPackages) {
        const QString file = QDir(keptDir).absoluteFilePath(QFileInfo(request.packageFilePath).fileName());
        const QString unpacked = step::UnpackStep::targetDirectory(file);
        // No postponed operation is pending: whatever is there is left over.
        QFile::remove(file);
        platform::removeTree(unpacked);
        if (!QFile::rename(request.packageFilePath, file)) {
            qCWarning(lcPkg) << "Failed to keep the package file" << request.packageFilePath;
            continue;
        }
        if (!QDir().rename(request.unpackedDir.absolutePath(), unpacked)) {
            qCWarning(lcPkg) << "Failed to keep the unpacked package" << request.unpackedDir.absolutePath();
            QFile::rename(file, request.packageFilePath);
            continue;
        }
        request.packageFilePath = file;
        request.unpackedDir = QDir(unpacked);
    }
}

bool PkgOperation::scheduleDelayedRun()
{
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    // The task runs the program as the system: one that another user could
    // change would run their code.
    if (const auto trusted = common::schtasks::checkTaskProgram(program); !trusted) {
        reportError(trusted.error());
        return false;
    }
    return common::schtasks::registerTask(taskTag, program, continuationArguments(), 1, 10);
}

QString PkgOperation::continuationArguments() const
{
    return util::joinCommandLine(
        {QStringLiteral("--installdir"), QDir(installDir).absolutePath(), QStringLiteral("continue-postponed")});
}

// A task that finds the postponed work done (by a run by hand, or given up)
// has nothing to do, and goes without a word and without a history row.
bool PkgOperation::isNothingLeftForItsTask() const
{
    const QString task = common::schtasks::runningTaskName();
    if (task.isEmpty() || !common::schtasks::startupTasksWith(taskTag, continuationArguments()).contains(task))
        return false;
    if (isOperationPostponed(*registry).value_or(true))
        return false;
    qCInfo(lcPkg).noquote() << "Nothing is postponed: the task" << task << "has nothing to do";
    return true;
}

// The tasks of the plan go with it; the task this run is for, if any, is the
// task runner's to delete, by the run's result.
void PkgOperation::deleteContinuationTasks()
{
    const QString runningTask = common::schtasks::runningTaskName();
    for (const QString& task : common::schtasks::startupTasksWith(taskTag, continuationArguments())) {
        if (task != runningTask && common::schtasks::deleteTask(task))
            qCInfo(lcPkg).noquote() << "Deleted the task" << task << "of the postponed operation";
    }
}

PostponedState PkgOperation::postponedState() const
{
    return PostponedState{
        .runOnlyActions = runOnlyActions,
        .skipActions = skipActions,
        .skipAllActions = skipAllActions,
        .restartUiCommand = restartUiCommand,
        .progressMaximum = progress.maximum(),
        .progress = progress.done(),
        .preparedPackages = preparedPackages,
        .uninstallNames = uninstallNames,
    };
}

bool PkgOperation::hasPostponedOperation()
{
    return op::hasPostponedOperation(*registry);
}

bool PkgOperation::savePostponedOperation()
{
    if (const std::optional<QString> failure = op::savePostponedOperation(*registry, postponedState())) {
        reportError(*failure);
        return false;
    }
    return true;
}

bool PkgOperation::loadPostponedOperation()
{
    PostponedState state = postponedState();
    if (const std::optional<QString> failure = op::loadPostponedOperation(*registry, state)) {
        reportError(*failure);
        return false;
    }
    runOnlyActions = state.runOnlyActions;
    skipActions = state.skipActions;
    skipAllActions = state.skipAllActions;
    restartUiCommand = state.restartUiCommand;
    progress.restore(state.progressMaximum, state.progress);
    preparedPackages = state.preparedPackages;
    uninstallNames = state.uninstallNames;
    return true;
}

// The files a postponed run kept are read again before a continued run
// touches the installation: one that no longer holds the planned package,
// or whose dependencies the installation no longer meets (another run may
// have removed one meanwhile), fails the run there, as it would have failed
// the prepare stage.
bool PkgOperation::checkKeptPackages()
{
    QSet<PackageName> runInstalls;
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages))
        runInstalls.insert(request.packageName);
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages)) {
        const std::expected<types::PackageProperties, QString> held =
            pkgverify::heldProperties(request.packageFilePath);
        std::optional<QString> refusal =
            held ? pkgverify::plannedPackageMismatch(request.packageFilePath, request.packageName, request.planned,
                                                     *held)
                 : held.error();
        // The file passed the postponed run's prepare stage with them.
        if (!refusal)
            refusal = unmetDependencyRefusal(request.packageFilePath, held->dependencies, runInstalls, *registry,
                                             QStringLiteral("are no longer installed"));
        if (refusal) {
            qCInfo(lcPkg).noquote() << *refusal;
            io->printCommentPair(installFailure(step::withoutFullStop(*refusal)), request.packageName);
            return false;
        }
    }
    return true;
}

// The installation may have moved on since the postponement: a package
// upgraded meanwhile is not taken back.
bool PkgOperation::checkNothingOvertaken()
{
    const std::optional<QString> overtaken = overtakenPostponedPackage(*registry, preparedPackages);
    if (overtaken)
        reportError(*overtaken);
    return !overtaken;
}

void PkgOperation::deletePostponedOperation()
{
    op::deletePostponedOperation(*registry);
}

void PkgOperation::schedulePostponedCleanup()
{
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages)) {
        const QString unpackedDir = request.unpackedDir.path();
        if (!isRemovableUnpackedDir(unpackedDir, request.packageFilePath, installDir) ||
            !liesInAKeptPackagesFolder(request.packageFilePath)) {
            qCWarning(lcPkg) << "Not removing the restored package file and folder of" << request.packageName
                             << ":" << request.packageFilePath << unpackedDir;
            continue;
        }
        cleanupStep->scheduleRemoveFile(request.packageFilePath);
        cleanupStep->scheduleRemoveDir(QDir(unpackedDir));
    }
}

} // namespace zentor::op
