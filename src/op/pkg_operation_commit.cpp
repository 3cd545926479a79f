#include "io/input_output.h"
#include "op/pkg_logging.h"
#include "op/pkg_operation.h"
#include "registry/package_registry.h"
#include "util/environment_switches.h"

#include <QDir>
#include <QProcess>
#include <QSet>

#include <utility>

// The commit stages: locked files, uninstall actions, uninstall, install,
// install actions, the restart command and the clean-up.
namespace zentor::op {

void PkgOperation::onFoundLockingProcesses(bool success, QVector<zentor::util::ProcessInfo> processes,
                                           bool isRebootRequired)
{
    QStringList processNames;
    for (const util::ProcessInfo& process : processes)
        processNames.append(process.name);
    qCInfo(lcPkg) << "Locking processes:" << processNames.join(QLatin1Char(';')) << "success:" << success
                  << "rebootRequired:" << isRebootRequired;
    if (aborted) {
        qCWarning(lcPkg) << "Aborted.";
        leaveForCleanup();
        return;
    }
    if (!success) {
        qCCritical(lcPkg) << "Failed to detect locked files.";
        proceedToUninstallActions();
        return;
    }
    if (processes.isEmpty()) {
        qCInfo(lcPkg) << "No locked files detected.";
        proceedToUninstallActions();
        return;
    }
    if (isRebootRequired)
        qCInfo(lcPkg) << "Reboot is required to overcome the locked files.";
    lockedFilesPassOpen = true;
    lockedFilesWorkaroundStep->process();
}

// The workaround step's reports count only while its pass is open: once an
// abort has left the stage, a late answer moves nothing any more.
bool PkgOperation::closeLockedFilesPass()
{
    return std::exchange(lockedFilesPassOpen, false);
}

void PkgOperation::onLockedFilesWorkaroundFinished()
{
    if (!closeLockedFilesPass())
        return;
    proceedToUninstallActions();
}

void PkgOperation::proceedToUninstallActions()
{
    qCDebug(lcPkg) << "Terminated running processes. Proceeding to uninstall stage.";
    if (aborted) {
        leaveForCleanup();
        return;
    }
    if (skipAllActions)
        onUninstallActionsFinished();
    else
        uninstallActionsStep->runUninstallActions(uninstallNames);
}

void PkgOperation::onLockedFilesWorkaroundError(QString error)
{
    if (!closeLockedFilesPass())
        return;
    qCDebug(lcPkg) << "Error processing locked files:" << error;
    reportError(QStringLiteral("Errors while working around the locked files."));
    leaveForCleanup();
}

void PkgOperation::onLockedFilesWorkaroundAborted()
{
    if (!closeLockedFilesPass())
        return;
    qCDebug(lcPkg) << "Received abort reply on locked files request.";
    io->printWarning(QStringLiteral("Received abort reply while working around the locked files."));
    leaveForCleanup();
}

void PkgOperation::onUninstallActionRun(zentor::PackageName pkg, zentor::ActionName action, bool success)
{
    if (!success)
        reportError(QStringLiteral("Failed to run uninstall action \"%1\" for package \"%2\"").arg(action, pkg));
    else if (aborted)
        rollBack(*uninstallActionsStep);
}

void PkgOperation::onUninstallActionsRun(bool success)
{
    if (!success)
        reportError(QStringLiteral("Failed to run uninstall actions."));
    if (!uninstallActionsStep->isWorking())
        onUninstallActionsFinished();
}

void PkgOperation::onUninstallActionsFinished()
{
    if (aborted) {
        rollBack(*uninstallActionsStep);
        return;
    }
    qCDebug(lcPkg) << "Uninstall actions run. Uninstalling packages...";
    executedActions += uninstallActionsStep->executedActions();
    progress.advance();
    // A package that a new version replaces stays registered until that
    // version is.
    QVector<PackageName> replaced;
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages)) {
        if (uninstallNames.contains(request.packageName))
            replaced.append(request.packageName);
    }
    uninstallStep->setReplacedPackages(replaced);
    uninstallStep->uninstall(std::exchange(uninstallNames, {}));
}

void PkgOperation::onUninstalled(zentor::PackageName name)
{
    qCDebug(lcPkg) << "Uninstalled" << name;
    io->printCommentPair(QStringLiteral("Uninstalled"), name);
    progress.advance();
    if (isRebootRequiredFor(name))
        rebootRequired = true;
}

void PkgOperation::onUninstallError(zentor::PackageName name, zentor::step::UninstallStep::Error error)
{
    qCDebug(lcPkg) << "Error uninstalling" << name << ":" << error;
    if (error != step::UninstallStep::Aborted)
        io->printCommentPair(QStringLiteral("Failed to uninstall: %2.").arg(QString()), name);
    // An upgrade puts the old versions back and unwinds; otherwise the step
    // drops the names still queued and finishes.
    if (upgrade)
        rollBack(*uninstallStep);
    else
        uninstallStep->abort();
}

void PkgOperation::onUninstallFinished()
{
    if (!preparedPackages.isEmpty()) {
        qCDebug(lcPkg) << "Uninstall stage finished, proceeding to install stage.";
        startInstallStage();
        return;
    }
    runRestartUiCommand();
    qCDebug(lcPkg) << "Uninstall stage finished, proceeding to cleanup stage.";
    if (cleanupInstallDir)
        cleanupStep->setInstallDir(QDir(installDir));
    startCleanup();
}

// A package that replaces an installed version keeps that version's reason:
// what came through a push stays removable when the push is withdrawn, and
// what the user chose stays the user's.
void PkgOperation::startInstallStage()
{
    QStringList requested(installNames.cbegin(), installNames.cend());
    QStringList pushed(pushInstallNames.cbegin(), pushInstallNames.cend());
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages)) {
        const auto replaced = replacedReasons.constFind(request.packageName);
        if (replaced == replacedReasons.cend())
            continue;
        if (*replaced == types::InstallEventSource::RepositoryPush) {
            pushed.append(request.packageName);
        } else if (*replaced == types::InstallEventSource::ManualInstallation) {
            pushed.removeAll(request.packageName);
            requested.append(request.packageName);
        }
    }
    installStep->install(std::exchange(preparedPackages, {}), requested, pushed);
}

// Read while the packages to remove are still registered.
void PkgOperation::rememberReplacedReasons()
{
    QSet<QString> prepared;
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages))
        prepared.insert(request.packageName);
    for (const PackageName& name : std::as_const(uninstallNames)) {
        if (!prepared.contains(name))
            continue;
        const std::vector<int> ids = registry->findPackageIds(name, registry::PackageFilter::Installed);
        if (ids.size() != 1)
            continue;
        if (const std::optional<registry::InstalledPackage> installed = registry->loadInstalledPackage(ids.front()))
            replacedReasons.insert(name, installed->installedReason);
    }
}

void PkgOperation::onInstalled(zentor::PackageName name)
{
    qCDebug(lcPkg) << "Installed" << name;
    installedNames.append(name);
    io->printCommentPair(QStringLiteral("Installed"), name);
    progress.advance();
    if (isRebootRequiredFor(name))
        rebootRequired = true;
    if (aborted)
        rollBack(*installStep);
}

void PkgOperation::onInstallError(zentor::PackageName name, zentor::step::InstallStep::Error error)
{
    qCDebug(lcPkg) << "Error installing" << name << ":" << int(error);
    installOk = false;
    const QString reason =
        error == step::InstallStep::AccessDenied ? QStringLiteral("Access denied") : installStep->failureReason();
    if (error != step::InstallStep::Aborted)
        io->printCommentPair(QStringLiteral("Failed to install: %2.").arg(reason), name);
    rollBack(*installStep);
}

void PkgOperation::onInstallFinished()
{
    qCDebug(lcPkg) << "Install stage finished. Running package actions...";
    if (skipAllActions)
        onInstallActionsFinished();
    else
        installActionsStep->runInstallActions(installedNames);
}

void PkgOperation::onInstallActionRun(zentor::PackageName pkg, zentor::ActionName action, bool success)
{
    if (!success)
        reportError(QStringLiteral("Failed to run install action \"%1\" for package \"%2\"").arg(action, pkg));
    else if (aborted)
        rollBack(*installActionsStep);
}

void PkgOperation::onInstallActionsRun(bool success)
{
    if (!success)
        reportError(QStringLiteral("Failed to run install actions."));
    if (!installActionsStep->isWorking())
        onInstallActionsFinished();
}

void PkgOperation::onInstallActionsFinished()
{
    if (aborted) {
        rollBack(*installActionsStep);
        return;
    }
    qCDebug(lcPkg) << "Install actions stage finished.";
    executedActions += installActionsStep->executedActions();
    progress.advance();
    runRestartUiCommand();
    startCleanup();
}

void PkgOperation::onSystemRebootRequested(zentor::ActionName name)
{
    qCDebug(lcPkg) << "System reboot requested by" << name;
    rebootRequired = true;
}

bool PkgOperation::isRebootRequiredFor(const QString& name) const
{
    static const QStringList names = env::rebootRequiredPackages();
    static const QSet<QString> packages(names.cbegin(), names.cend());
    return packages.contains(name);
}

void PkgOperation::runRestartUiCommand()
{
    if (restartUiCommand.isEmpty())
        return;
    QProcess process;
    process.setProgram(restartUiCommand.first());
    process.setArguments(restartUiCommand.mid(1));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QString commandText = restartUiCommand.join(QLatin1Char(' '));
    if (!process.startDetached())
        qCWarning(lcPkg).noquote() << "Failed to execute restart-ui command:" << commandText;
    else
        qCDebug(lcPkg).noquote() << "Successfully executed restart-ui command:" << commandText;
}

void PkgOperation::startCleanup()
{
    cleanupStep->start();
}

void PkgOperation::leaveForCleanup()
{
    stopped = true;
    startCleanup();
}

// Stops a step that has done part of its work; its rollback report leads on
// through the chain of rolled-back slots. The run then fails.
void PkgOperation::rollBack(step::OperationStep& step)
{
    stopped = true;
    step.abort();
}

void PkgOperation::onCleanedUp(bool ok)
{
    // The clean-up step has already run: front ends get the stage's opening
    // comment and its result together, in this order.
    io->printComment(QStringLiteral("Starting cleaning of temporary files."));
    if (ok)
        onCleanUpSuccess();
    else
        onCleanUpError();
    QVector<QPair<QString, QString>> rows;
    for (const QPair<PackageName, ActionName>& action : std::as_const(executedActions))
        rows.append({action.first, action.second});
    io->printTable(rows, QStringLiteral("ExecutedActions"));
    if (rebootRequired)
        io->notifyRebootRequired();
    emit finished(ok && installOk && !stopped);
}

void PkgOperation::onCleanUpSuccess()
{
    io->printComment(QStringLiteral("Removed temporary files."));
    progress.advance();
    qCDebug(lcPkg) << "Cleanup stage finished with success.";
}

void PkgOperation::onCleanUpError()
{
    reportError(QStringLiteral("Failed to remove some temporary files."));
    qCDebug(lcPkg) << "Cleanup stage finished with errors.";
}

} // namespace zentor::op
