#include "op/pkg_operation.h"

#include "io/input_output.h"
#include "op/full_disk_report.h"
#include "op/journal_recovery.h"
#include "op/pkg_logging.h"
#include "op/postponed_leftovers.h"
#include "op/registry_absence.h"
#include "op/repository_push_changes.h"
#include "op/run_leftovers.h"
#include "op/signature_warning.h"
#include "op/working_files.h"
#include "platform/stop_point.h"
#include "registry/package_registry.h"
#include "step/moved_aside_places.h"
#include "util/environment_switches.h"
#include "util/working_directories.h"

#include <QDir>

#include <utility>

namespace zentor::op {

PkgOperation::PkgOperation(std::shared_ptr<io::InputOutput> io)
    : io(std::move(io))
    , authenticator(this->io)
    , lockedFilesChooser(std::shared_ptr<io::InputOutput>(this->io))
    , progress(*this->io, lcPkg())
{
}

std::optional<step::LockedFilesWorkaroundChooser::Choice>
PkgOperation::presetLockedFilesChoice(options::LockedFilesAction action)
{
    using Choice = step::LockedFilesWorkaroundChooser::Choice;
    switch (action) {
    case options::LockedFilesAction::Abort:
        return Choice::Abort;
    case options::LockedFilesAction::Ask:
        return std::nullopt;
    case options::LockedFilesAction::Ignore:
        return Choice::Ignore;
    case options::LockedFilesAction::Postpone:
        return Choice::Postpone;
    case options::LockedFilesAction::Terminate:
        break;
    }
    return Choice::Terminate;
}

void PkgOperation::exec()
{
    if (!checkRegistry()) {
        reportError(QStringLiteral("Registry is not available."));
        reportRegistryAbsence(*io, installDir);
        finish(false);
        return;
    }
    errors.clear();
    const bool ready = checkPreconditions();
    // A user who may not change the installation may not write its history
    // either: the run ends with why, before it writes anything.
    if (const std::optional<QString> refusal = util::installationChangeRefusal(installDir, tempDir)) {
        reportError(*refusal);
        finish(false);
        return;
    }
    // Only a run that holds the installation keeps its history row open
    // while it works: any other open row is one that a kill cut short, which
    // the recovery closes. A run that does not get that far leaves its row
    // complete at once.
    if (!ready || !refusePackageUrls() || !lockInstallation()) {
        recordFailedStart();
        finish(false);
        return;
    }
    const bool recovered = recoverAndReport(*registry, installDir, tempDir, *io).succeeded();
    if (recovered) {
        removeRunLeftovers(*registry, tempDir);
        for (const PackageOnOwnName& file : removeMovedAsideLeftovers(*registry, installDir))
            io->printWarning(keptPackageFileWarning(file));
    }
    if (recovered && continuePostponed && isNothingLeftForItsTask()) {
        finish(true);
        return;
    }
    if (!appendHistoryRecord()) {
        reportWriteFailure(QStringLiteral("Failed to append history record."));
        finish(false);
        return;
    }
    qCDebug(lcPkg) << "Starting id:" << historyRecordId;
    connect(this, &Operation::finished, this, &PkgOperation::recordResult);
    if (!recovered) {
        errors.append(QStringLiteral("An interrupted run could not be undone."));
        finish(false);
        return;
    }
    platform::stopPoint("run-started");

    qCDebug(lcPkg) << "Subscribing to abort notification...";
    connect(io.get(), &io::InputOutput::abortRequested, this, &PkgOperation::abort);
    io->subscribeAbort();

    if (continuePostponed) {
        qCDebug(lcPkg) << "Continue postponed operations requested...";
        if (!loadPostponedOperation()) {
            finish(false);
            return;
        }
        deletePostponedOperation();
        deleteContinuationTasks();
        qCInfo(lcPkg) << "Loaded saved operation state, continuing postponed operation";
        QStringList preparedNames;
        for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages))
            preparedNames.append(request.packageName);
        qCInfo(lcPkg) << "Uninstall list: " << uninstallNames;
        qCInfo(lcPkg) << "Install list: " << preparedNames;
        // Replacing a package by a version of itself is an upgrade: a failed
        // install must then put the old version back.
        for (const PackageName& name : std::as_const(uninstallNames)) {
            if (preparedNames.contains(name))
                upgrade = true;
        }
    }

    createSteps();
    if (!verifySignatures)
        showSignatureCheckDisabled(*io);
    connectSteps();
    if (continuePostponed && !checkKeptPackages()) {
        leaveTheWayForward();
        return;
    }
    // A plan that the installation has overtaken is dropped: nothing is left
    // to do, and the run ends well, so that its task goes.
    if (continuePostponed && !checkNothingOvertaken()) {
        enter(Stage::Cleanup);
        return;
    }
    // A continued run installs the restored packages after the uninstall
    // stage; nothing is calculated, downloaded or checked for locks again.
    enter(continuePostponed ? Stage::UninstallActions : Stage::Calculation);
}

QString PkgOperation::uninstalledDir() const
{
    return step::movedAsideFolderOf(installDir);
}

bool PkgOperation::checkRegistry()
{
    return registry != nullptr;
}

bool PkgOperation::checkPreconditions()
{
    if (installNames.isEmpty() && packageUrls.isEmpty() && removeNames.isEmpty() && !upgrade && !continuePostponed)
        pkgFatal("Cannot exec() operation without package names.");
    if (tempDir.isEmpty())
        pkgFatal("Temporary directory not set.");
    if (installDir.isEmpty())
        pkgFatal("Target directory not set.");
    if (env::keepInstallDirRights()) {
        qCDebug(lcPkg) << "Skipping install directory rights check.";
        return true;
    }
    const QString error = util::checkWorkingDirectoriesRestricted(io, tempDir, installDir);
    if (error.isEmpty())
        return true;
    errors.append(error);
    return false;
}

// Packages are installed only by name, from the repositories: a file or URL
// given on the command line is refused before anything is touched, rather
// than dropped from the plan in silence.
bool PkgOperation::refusePackageUrls()
{
    if (packageUrls.isEmpty())
        return true;
    reportError(QStringLiteral("Installing from URLs or files is not supported: %1, aborting.")
                    .arg(packageUrlTexts.join(QStringLiteral(", "))));
    return false;
}

bool PkgOperation::lockInstallation()
{
    std::expected<std::shared_ptr<InstallationLock>, QString> lock = InstallationLock::acquire(installDir, tempDir, registry);
    if (!lock) {
        reportError(lock.error());
        return false;
    }
    installationLock = std::move(*lock);
    // After the history row is complete: the run is over.
    connect(this, &Operation::finished, this, [this] { installationLock->release(); });
    return true;
}

void PkgOperation::createSteps()
{
    lockedFilesDetector = util::createLockedFilesDetector();
    calculateStep = std::make_unique<step::CalculateStep>(registry);
    uninstallActionsStep = std::make_unique<step::ActionsStep>(registry, installDir);
    uninstallActionsStep->setRunOnlyActions(runOnlyActions);
    uninstallActionsStep->setSkipActions(skipActions);
    uninstallActionsStep->setUpgrade(upgrade);
    journal = std::make_unique<step::InstallationJournal>(*registry, installDir);
    uninstallStep = std::make_unique<step::UninstallStep>(installDir, registry);
    uninstallStep->setUpgrade(upgrade);
    uninstallStep->setJournal(journal.get());
    installStep = std::make_unique<step::InstallStep>(installDir, registry);
    installStep->setJournal(journal.get());
    if (!skipAllActions)
        installStep->setInstallActionsToFollow({.runOnly = runOnlyActions, .skip = skipActions});
    installActionsStep = std::make_unique<step::ActionsStep>(registry, installDir);
    installActionsStep->setRunOnlyActions(runOnlyActions);
    installActionsStep->setSkipActions(skipActions);
    cleanupStep = std::make_unique<step::CleanupStep>(registry);
    lockedFilesWorkaroundStep =
        std::make_unique<step::LockedFilesWorkaroundStep>(lockedFilesDetector.get(), &lockedFilesChooser);
    if (const auto preset = presetLockedFilesChoice(lockedFilesAction))
        lockedFilesWorkaroundStep->setPresetChoice(*preset);
    findLockedFilesStep = std::make_unique<step::FindLockedFilesStep>(installDir, registry, lockedFilesDetector.get());

    // The download step makes its folder at once. The folder goes with the
    // run's other working files, once the run's own have left it empty:
    // the clean-up step removes only the package files and payloads in it.
    recordWorkingFolders(*registry, tempDir, {downloadFolder(tempDir)});
    preparation = std::make_unique<PackagePreparation>(
        PackagePreparation::Settings{.downloadDir = QDir(downloadFolder(tempDir)),
                                     .verifySignatures = verifySignatures,
                                     .installed = registry,
                                     .category = lcPkg()},
        *io, progress, *cleanupStep, &authenticator, [this](const QString& message) { reportError(message); });
    uninstallStep->setUninstalledDir(uninstalledDir());
    for (const QString& folder : movedAsideFoldersToRemove(*registry, installDir, lcPkg()).removable)
        cleanupStep->scheduleRemoveDir(QDir(folder));
    if (continuePostponed) {
        cleanupStep->scheduleRemoveDir(QDir(postponedPackagesFolder(tempDir)));
        schedulePostponedCleanup();
    }
}

// Every connection is queued: each slot runs from the event loop once the
// step's own call has returned and its bookkeeping is done.
void PkgOperation::connectSteps()
{
    using step::ActionsStep;
    constexpr Qt::ConnectionType queued = Qt::QueuedConnection;

    connect(calculateStep.get(), &step::CalculateStep::calculated, this, &PkgOperation::onCalculationDone, queued);
    connect(calculateStep.get(), &step::CalculateStep::error, this, &PkgOperation::onCalculationError, queued);

    connect(preparation.get(), &PackagePreparation::finished, this, &PkgOperation::onPrepared, queued);
    connect(preparation.get(), &PackagePreparation::fileRefused, this, &PkgOperation::onPackageFileRefused,
            queued);

    connect(findLockedFilesStep.get(), &step::FindLockedFilesStep::warning, this,
            [this](const QString& text) { io->printWarning(text); }, queued);
    connect(findLockedFilesStep.get(), &step::FindLockedFilesStep::finished, this,
            &PkgOperation::onFoundLockingProcesses, queued);
    connect(lockedFilesWorkaroundStep.get(), &step::LockedFilesWorkaroundStep::processed, this,
            &PkgOperation::onLockedFilesWorkaroundFinished, queued);
    connect(lockedFilesWorkaroundStep.get(), &step::LockedFilesWorkaroundStep::error, this,
            &PkgOperation::onLockedFilesWorkaroundError, queued);
    connect(lockedFilesWorkaroundStep.get(), &step::LockedFilesWorkaroundStep::aborted, this,
            &PkgOperation::onLockedFilesWorkaroundAborted, queued);
    connect(lockedFilesWorkaroundStep.get(), &step::LockedFilesWorkaroundStep::postponed, this,
            &PkgOperation::onLockedFilesWorkaroundPostponed, queued);

    for (ActionsStep* actions : {uninstallActionsStep.get(), installActionsStep.get()}) {
        connect(actions, &ActionsStep::systemRebootRequested, this, &PkgOperation::onSystemRebootRequested, queued);
        connect(actions, &ActionsStep::progress, this, &PkgOperation::onActionsProgress, queued);
        connect(actions, &ActionsStep::actionsRollbackFinished, this, &PkgOperation::onStageUndone, queued);
    }
    connect(uninstallActionsStep.get(), &ActionsStep::actionRun, this, &PkgOperation::onUninstallActionRun, queued);
    connect(uninstallActionsStep.get(), &ActionsStep::actionsRunFinished, this, &PkgOperation::onUninstallActionsRun,
            queued);

    connect(uninstallStep.get(), &step::UninstallStep::uninstalled, this, &PkgOperation::onUninstalled, queued);
    connect(uninstallStep.get(), &step::UninstallStep::error, this, &PkgOperation::onUninstallError, queued);
    connect(uninstallStep.get(), &step::UninstallStep::finished, this, &PkgOperation::onUninstallFinished, queued);
    connect(uninstallStep.get(), &step::UninstallStep::rolledBack, this, &PkgOperation::onStageUndone, queued);

    connect(installStep.get(), &step::InstallStep::installed, this, &PkgOperation::onInstalled, queued);
    connect(installStep.get(), &step::InstallStep::error, this, &PkgOperation::onInstallError, queued);
    connect(installStep.get(), &step::InstallStep::finished, this, &PkgOperation::onInstallFinished, queued);
    connect(installStep.get(), &step::InstallStep::rolledBack, this, &PkgOperation::onStageUndone, queued);

    connect(installActionsStep.get(), &ActionsStep::actionRun, this, &PkgOperation::onInstallActionRun, queued);
    connect(installActionsStep.get(), &ActionsStep::actionsRunFinished, this, &PkgOperation::onInstallActionsRun,
            queued);

    connect(cleanupStep.get(), &step::CleanupStep::warning, this, [this](const QString& text) { io->printWarning(text); },
            queued);
    connect(cleanupStep.get(), &step::CleanupStep::finished, this, &PkgOperation::onCleanedUp, queued);
}

void PkgOperation::applyRepositoryPushChanges()
{
    const std::optional<RepositoryPushChanges> changes = collectRepositoryPushChanges(*registry);
    if (!changes) {
        qCWarning(lcPkg) << "The repository push could not be compared with the installed packages;"
                            " going on without push changes.";
        return;
    }
    pushInstallNames = changes->toInstall;
    // A package no longer pushed that the user asks for now stays, as the
    // user's own choice from now on: also one that stays for now only since
    // another package needs it, which would go once nothing needs it.
    for (const PackageName& name : changes->toRemove) {
        if (installNames.contains(name))
            chosenNames.append(name);
        else
            removeNames.append(name);
    }
    for (const PackageName& name : changes->keptForOthers) {
        if (installNames.contains(name))
            chosenNames.append(name);
    }
    installNames += changes->toInstall;
}

void PkgOperation::recordChosenReasons(const dovrel4::util::TransactionGuard& transaction)
{
    for (const PackageName& name : std::as_const(chosenNames)) {
        for (const int id : registry->findPackageIds(name, registry::PackageFilter::Installed)) {
            if (const std::optional<registry::err::Error> failure =
                    registry->setInstalledReason(id, types::InstallEventSource::ManualInstallation, transaction))
                qCWarning(lcPkg) << "Failed to record" << name << "as chosen by the user:" << failure->message;
        }
    }
}

void PkgOperation::abort()
{
    if (aborted) {
        qCWarning(lcPkg) << "Already aborted.";
        return;
    }
    qCWarning(lcPkg) << "Abort requested.";
    aborted = true;
    // An answer already on its way must not end the user's programs, or
    // retry or postpone anything; the question itself goes from the event loop.
    if (isAsking())
        lockedFilesWorkaroundStep->dropAnswer();
    // A stalled download would never report again: the preparation stops.
    if (preparation)
        preparation->abort();
    // From the event loop: the request may come while a step is inside one
    // of its own calls (the authenticator waits for the user in a local loop).
    QMetaObject::invokeMethod(this, &PkgOperation::stopWaitingStage, Qt::QueuedConnection);
}

// Where only the next report of a step would act on the abort flag and that
// report may never come, the stage is stopped now: a question the front end
// will not answer any more.
void PkgOperation::stopWaitingStage()
{
    if (isAsking()) {
        // Its late answer must not terminate, retry or postpone anything.
        lockedFilesWorkaroundStep.reset();
        leaveTheWayForward();
    }
}

void PkgOperation::reportError(const QString& message)
{
    errors.append(message);
    io->printWarning(errors.last());
}

void PkgOperation::reportWriteFailure(const QString& message)
{
    reportError(message);
    reportFullDisk(*io, installDir, tempDir);
}

} // namespace zentor::op
