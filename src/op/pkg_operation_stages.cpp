#include "io/input_output.h"
#include "op/pkg_logging.h"
#include "op/pkg_operation.h"
#include "op/working_files.h"

#include <QDir>

#include <utility>

// The run's stages: how each starts, how one follows another on the way
// forward, and how the run leaves that way, undoing what its stages did.
namespace zentor::op {

void PkgOperation::enter(Stage next)
{
    stage = next;
    enteredStages.append(next);
    switch (next) {
    case Stage::Calculation:
        startCalculation();
        return;
    case Stage::Preparation:
        startPreparation();
        return;
    case Stage::LockedFilesCheck:
        qCDebug(lcPkg) << "Terminating running processes...";
        findLockedFilesStep->process(uninstallNames, unpackedDirs());
        return;
    case Stage::LockedFilesQuestion:
        lockedFilesWorkaroundStep->process();
        return;
    case Stage::UninstallActions:
        // Without actions the stage ends at once; its progress unit still
        // counts, so that the run ends at 100.
        if (skipAllActions)
            moveOn(Stage::UninstallActions);
        else
            runUninstallActions();
        return;
    case Stage::Uninstall:
        rememberReplacedReasons();
        uninstallStep->setReplacedPackages(replacedPackages());
        uninstallStep->uninstall(std::exchange(uninstallNames, {}));
        return;
    case Stage::Install:
        startInstall();
        return;
    case Stage::InstallActions:
        if (skipAllActions)
            moveOn(Stage::InstallActions);
        else
            installActionsStep->runInstallActions(installedNames);
        return;
    case Stage::Cleanup:
        // Every action of the run has run or been undone, whatever the
        // results: none is left for the next run.
        if (!journal->finishInstallActions())
            reportWriteFailure(QStringLiteral("Failed to close the installation journal: the next run will run "
                                              "the install actions of this run again."));
        cleanupStep->start();
        return;
    }
}

// An uninstall action may undo what the package's install actions did, and a
// run cut short may put the package back: the journal says so first, and the
// next run then runs the package's install actions again.
void PkgOperation::runUninstallActions()
{
    const std::expected<void, QString> recorded =
        journal->recordUninstallActions(uninstallNames, {.runOnly = runOnlyActions, .skip = skipActions});
    if (!recorded) {
        reportWriteFailure(QStringLiteral("Not running the uninstall actions: %1.").arg(recorded.error()));
        leaveTheWayForward();
        return;
    }
    uninstallActionsStep->runUninstallActions(uninstallNames);
}

// The way forward, top to bottom: once a stage has ended well, the one that
// follows it starts. An abort takes effect here, between stages, except
// after the uninstall and the install: a run that installs goes on to where
// what they did can be undone (the next installed package or action reports
// the abort), and a run that only removes packages completes.
void PkgOperation::moveOn(Stage ended)
{
    switch (ended) {
    case Stage::Calculation:
        enter(Stage::Preparation);
        return;
    case Stage::Preparation:
        if (aborted) {
            qCDebug(lcPkg) << "Skipping to cleanup stage.";
            leaveTheWayForward();
        } else if (uninstallNames.isEmpty()) {
            // Nothing to remove: no programs to look for, no uninstall.
            moveOn(Stage::Uninstall);
        } else {
            enter(Stage::LockedFilesCheck);
        }
        return;
    // Ended without a question when nothing holds a file, or looking failed.
    case Stage::LockedFilesCheck:
    case Stage::LockedFilesQuestion:
        qCDebug(lcPkg) << "Terminated running processes. Proceeding to uninstall stage.";
        if (aborted)
            leaveTheWayForward();
        else
            enter(Stage::UninstallActions);
        return;
    case Stage::UninstallActions:
        if (aborted) {
            leaveTheWayForward();
            return;
        }
        qCDebug(lcPkg) << "Uninstall actions run. Uninstalling packages...";
        executedActions += uninstallActionsStep->executedActions();
        progress.advance();
        enter(Stage::Uninstall);
        return;
    case Stage::Uninstall:
        if (!preparedPackages.isEmpty()) {
            qCDebug(lcPkg) << "Uninstall stage finished, proceeding to install stage.";
            enter(Stage::Install);
            return;
        }
        runRestartUiCommand();
        qCDebug(lcPkg) << "Uninstall stage finished, proceeding to cleanup stage.";
        // Once no package is left, the installation directory goes too.
        if (cleanupInstallDir)
            cleanupStep->setInstallDir(QDir(installDir));
        enter(Stage::Cleanup);
        return;
    case Stage::Install:
        qCDebug(lcPkg) << "Install stage finished. Running package actions...";
        enter(Stage::InstallActions);
        return;
    case Stage::InstallActions:
        if (aborted) {
            leaveTheWayForward();
            return;
        }
        qCDebug(lcPkg) << "Install actions stage finished.";
        executedActions += installActionsStep->executedActions();
        progress.advance();
        runRestartUiCommand();
        enter(Stage::Cleanup);
        return;
    case Stage::Cleanup:
        report();
        return;
    }
}

// Leaves the way forward for good, once: the run fails, and what the stages
// entered so far did is undone before the clean-up.
void PkgOperation::leaveTheWayForward()
{
    if (stopped)
        return;
    stopped = true;
    unwind();
}

// The rollback order: the newest stage entered that changed the
// installation is undone by its step, whose report comes back here
// (onStageUndone) for the one before it. So install actions, install, then,
// in an upgrade, uninstall and uninstall actions are undone in this order;
// outside an upgrade the removed packages stay removed, and so does what
// came before their uninstall. The clean-up follows.
void PkgOperation::unwind()
{
    while (!enteredStages.isEmpty()) {
        const Stage entered = enteredStages.takeLast();
        if (entered == Stage::Uninstall && !upgrade)
            break;
        if (step::OperationStep* step = undoingStep(entered)) {
            step->abort();
            return;
        }
    }
    enter(Stage::Cleanup);
}

// The step whose abort undoes what the stage did; none for a stage that
// changes nothing installed.
step::OperationStep* PkgOperation::undoingStep(Stage stage) const
{
    switch (stage) {
    case Stage::UninstallActions:
        return uninstallActionsStep.get();
    case Stage::Uninstall:
        return uninstallStep.get();
    case Stage::Install:
        return installStep.get();
    case Stage::InstallActions:
        return installActionsStep.get();
    case Stage::Calculation:
    case Stage::Preparation:
    case Stage::LockedFilesCheck:
    case Stage::LockedFilesQuestion:
    case Stage::Cleanup:
        break;
    }
    return nullptr;
}

void PkgOperation::onStageUndone()
{
    unwind();
}

bool PkgOperation::isAsking() const
{
    return stage == Stage::LockedFilesQuestion;
}

// Every end of a run, the failed starts included, comes through here.
void PkgOperation::finish(bool successful)
{
    stage.reset();
    // What the clean-up left, or what a postponed run did not keep, goes
    // while the run still holds the installation.
    if (installationLock)
        removeWorkingFiles(*registry, tempDir);
    emit finished(successful);
}

} // namespace zentor::op
