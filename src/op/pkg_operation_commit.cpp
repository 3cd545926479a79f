/*
 * Takes what each commit step reports and decides where the run goes next. Each handler logs,
 * tells the front end through io, advances the progress, and then either calls moveOn with the
 * stage that ended or calls leaveTheWayForward when a failure or a pending abort calls for
 * unwinding. rememberReplacedReasons and replacedPackages read preparedPackages and must run
 * before startInstall, because startInstall empties that list when it hands it to the install
 * step, dependencies first. report runs last, after the clean-up, and ends the run through finish.
 */
#include "io/input_output.h"
#include "op/full_disk_report.h"
#include "op/install_reason_names.h"
#include "op/pending_install_actions.h"
#include "op/pkg_logging.h"
#include "op/pkg_operation.h"
#include "op/refused_package_files.h"
#include "registry/package_registry.h"
#include "resolve/package_order.h"
#include "util/environment_switches.h"
#include "util/url_credentials.h"

#include <QDir>
#include <QProcess>
#include <QSet>

#include <utility>

// The commit stages' reports: locked files, uninstall actions, uninstall,
// install, install actions, and the clean-up with the run's report.
namespace zentor::op {

// The abort flag is tested before the result, so an abort leaves the stage whatever was found. A
// failed detection is logged but does not stop the run: it passes on as if nothing were locked.
// Only a non-empty process list opens the question stage, and the reboot flag is only logged here.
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
        leaveTheWayForward();
        return;
    }
    if (!success) {
        qCCritical(lcPkg) << "Failed to detect locked files.";
        moveOn(Stage::LockedFilesCheck);
        return;
    }
    if (processes.isEmpty()) {
        qCInfo(lcPkg) << "No locked files detected.";
        moveOn(Stage::LockedFilesCheck);
        return;
    }
    if (isRebootRequired)
        qCInfo(lcPkg) << "Reboot is required to overcome the locked files.";
    enter(Stage::LockedFilesQuestion);
}

// Absolute paths of the unpacked folders, in the order of preparedPackages. The list is empty once
// startInstall has taken the prepared packages.
QStringList PkgOperation::unpackedDirs() const
{
    QStringList folders;
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages))
        folders.append(request.unpackedDir.absolutePath());
    return folders;
}

// The workaround step's reports count only while the question is open: once
// an abort has left the stage, a late answer moves nothing any more.
void PkgOperation::onLockedFilesWorkaroundFinished()
{
    if (isAsking())
        moveOn(Stage::LockedFilesQuestion);
}

void PkgOperation::onLockedFilesWorkaroundError(QString error)
{
    if (!isAsking())
        return;
    qCDebug(lcPkg) << "Error processing locked files:" << error;
    // The one error of the step: the question got no answer that it takes.
    reportError(QStringLiteral("Errors while working around the locked files. No answer came that names a choice: %1.")
                    .arg(lockedFilesWorkaroundStep->answersTaken()));
    leaveTheWayForward();
}

void PkgOperation::onLockedFilesWorkaroundAborted()
{
    if (!isAsking())
        return;
    qCDebug(lcPkg) << "Received abort reply on locked files request.";
    io->printWarning(QStringLiteral("Received abort reply while working around the locked files."));
    leaveTheWayForward();
}

void PkgOperation::onUninstallActionRun(zentor::PackageName pkg, zentor::ActionName action, bool success)
{
    // A failed action is told and kept among the errors, but the step goes on. The abort flag is
    // honoured only at an action that succeeded.
    if (!success)
        reportError(QStringLiteral("Failed to run uninstall action \"%1\" for package \"%2\"").arg(action, pkg));
    else if (aborted)
        leaveTheWayForward();
}

void PkgOperation::onUninstallActionsRun(bool success)
{
    if (!success)
        reportError(QStringLiteral("Failed to run uninstall actions."));
    // The stage ends only when the step says it has stopped working, so a report sent while it is
    // still busy leaves the stage open. A failure of the actions fails nothing by itself.
    if (!uninstallActionsStep->isWorking())
        moveOn(Stage::UninstallActions);
}

// The package is unregistered, its removal final: a file that stayed, or
// that was not looked for, is told, and kept among the run's errors, but
// fails nothing.
void PkgOperation::onUninstalled(zentor::PackageName name)
{
    qCDebug(lcPkg) << "Uninstalled" << name;
    io->printCommentPair(QStringLiteral("Uninstalled"), name);
    // Both lists are read from the step at each package it reports. Paths are shown with the
    // platform's separators.
    for (const step::UninstallStep::LeftFile& left : uninstallStep->leftFiles())
        reportError(QStringLiteral("Uninstalling %1 left \"%2\" in place: %3. No package holds it now; remove it "
                                   "by hand.")
                        .arg(name, QDir::toNativeSeparators(left.path), left.record.cause));
    for (const step::UninstallStep::PassedFile& passed : uninstallStep->passedFiles())
        reportError(QStringLiteral("Uninstalling %1 did not look for \"%2\": %3. What lies there may be another's, "
                                   "and stays as it is.")
                        .arg(name, QDir::toNativeSeparators(passed.path), passed.cause));
    progress.advance();
    // rebootRequired is only ever set, never cleared. One listed package among those removed is
    // enough.
    if (isRebootRequiredFor(name))
        rebootRequired = true;
}

// An upgrade puts the old versions back and unwinds; otherwise the step drops
// the names still queued and finishes, and the run goes on.
void PkgOperation::onUninstallError(zentor::PackageName name, zentor::step::UninstallStep::Error error)
{
    qCDebug(lcPkg) << "Error uninstalling" << name << ":" << error;
    // QString::arg fills the lowest-numbered marker present, so %2 receives the step's failure
    // reason.
    io->printCommentPair(QStringLiteral("Failed to uninstall: %2.").arg(uninstallStep->failureReason()), name);
    reportFullDisk(*io, installDir, tempDir);
    if (upgrade)
        leaveTheWayForward();
    else
        uninstallStep->abort();
}

void PkgOperation::onUninstallFinished()
{
    moveOn(Stage::Uninstall);
}

void PkgOperation::startInstall()
{
    // Names the user requested and names that came through a push go to the install step apart. A
    // prepared package that replaces an installed one carries over the reason remembered for it.
    InstallReasonNames names{.requested = QStringList(installNames.cbegin(), installNames.cend()),
                             .pushed = QStringList(pushInstallNames.cbegin(), pushInstallNames.cend())};
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages)) {
        const auto replaced = replacedReasons.constFind(request.packageName);
        if (replaced != replacedReasons.cend())
            names.keepReplacedReason(request.packageName, *replaced);
    }
    // std::exchange moves the prepared packages out and leaves preparedPackages empty. From here
    // on replacedPackages and unpackedDirs find nothing.
    installStep->install(dependenciesFirst(std::exchange(preparedPackages, {})), names.requested, names.pushed);
}

// In the order in which they are installed: none before what it needs, so
// that a run cut short between two of them never leaves a package
// registered without its dependencies.
QVector<step::InstallStep::InstallRequest>
PkgOperation::dependenciesFirst(const QVector<step::InstallStep::InstallRequest>& requests) const
{
    QVector<PackageName> names;
    for (const step::InstallStep::InstallRequest& request : requests)
        names.append(request.packageName);
    QVector<step::InstallStep::InstallRequest> ordered;
    // The resolver gives the order of the names, and each request whose name matches is appended
    // at that position. For example, requests [app, lib] with a resolver answer [lib, app] give
    // [lib's request, app's request]. A request whose name the resolver does not return is left
    // out.
    for (const PackageName& name : resolve::dependenciesFirst(*registry, names)) {
        for (const step::InstallStep::InstallRequest& request : requests) {
            if (request.packageName == name)
                ordered.append(request);
        }
    }
    return ordered;
}

// The packages to remove that a new version replaces: they stay registered
// until that version is.
QVector<PackageName> PkgOperation::replacedPackages() const
{
    QVector<PackageName> replaced;
    // Keeps the order of preparedPackages. The result is empty after startInstall has emptied that
    // list.
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages)) {
        if (uninstallNames.contains(request.packageName))
            replaced.append(request.packageName);
    }
    return replaced;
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
        // Only a name with exactly one installed id keeps its reason. With none, several, or a
        // load that returns nothing, the new version gets no remembered reason.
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
    forgetRefusedFiles(*registry, name);
    io->printCommentPair(QStringLiteral("Installed"), name);
    progress.advance();
    if (isRebootRequiredFor(name))
        rebootRequired = true;
    // The abort is honoured after each package is registered. Leaving the way forward then undoes
    // what this stage installed.
    if (aborted)
        leaveTheWayForward();
}

// The step has undone the package already; the rest it installed goes too.
void PkgOperation::onInstallError(zentor::PackageName name, zentor::step::InstallStep::Error error)
{
    qCDebug(lcPkg) << "Error installing" << name << ":" << int(error);
    io->printCommentPair(installFailure(installStep->failureReason()), name);
    reportFullDisk(*io, installDir, tempDir);
    leaveTheWayForward();
}

void PkgOperation::onInstallFinished()
{
    moveOn(Stage::Install);
}

void PkgOperation::onInstallActionRun(zentor::PackageName pkg, zentor::ActionName action, bool success)
{
    if (!success)
        reportError(installActionFailure(action, pkg));
    else if (aborted)
        leaveTheWayForward();
}

void PkgOperation::onInstallActionsRun(bool success)
{
    if (!success)
        reportError(QStringLiteral("Failed to run install actions."));
    // As with the uninstall actions, the stage moves on only once the step has stopped working.
    if (!installActionsStep->isWorking())
        moveOn(Stage::InstallActions);
}

void PkgOperation::onActionsProgress(int value)
{
    progress.showWithin(value);
}

void PkgOperation::onSystemRebootRequested(zentor::ActionName name)
{
    qCDebug(lcPkg) << "System reboot requested by" << name;
    rebootRequired = true;
}

bool PkgOperation::isRebootRequiredFor(const QString& name) const
{
    // Function-local statics: the list of packages is read from the environment once, at the first
    // call, and the set built from it serves every later call in the process.
    static const QStringList names = env::rebootRequiredPackages();
    static const QSet<QString> packages(names.cbegin(), names.cend());
    return packages.contains(name);
}

// An empty command does nothing. The first element is the program and the rest are its arguments.
// Output goes to the null device, and startDetached lets the run go on without waiting. The logged
// text has its logins hidden.
void PkgOperation::runRestartUiCommand()
{
    if (restartUiCommand.isEmpty())
        return;
    QProcess process;
    process.setProgram(restartUiCommand.first());
    process.setArguments(restartUiCommand.mid(1));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QString commandText = util::commandLineWithoutLogins(restartUiCommand);
    if (!process.startDetached())
        qCWarning(lcPkg).noquote() << "Failed to execute restart-ui command:" << commandText;
    else
        qCDebug(lcPkg).noquote() << "Successfully executed restart-ui command:" << commandText;
}

void PkgOperation::onCleanedUp(bool cleanedUp)
{
    // Kept for report, which tells the clean-up's result after the step has run.
    this->cleanedUp = cleanedUp;
    moveOn(Stage::Cleanup);
}

void PkgOperation::report()
{
    // The clean-up step has already run: front ends get the stage's opening
    // comment and its result together, in this order.
    io->printComment(QStringLiteral("Starting cleaning of temporary files."));
    if (cleanedUp) {
        io->printComment(QStringLiteral("Removed temporary files."));
        progress.advance();
        qCDebug(lcPkg) << "Cleanup stage finished with success.";
    } else {
        reportError(QStringLiteral("Failed to remove some temporary files."));
        qCDebug(lcPkg) << "Cleanup stage finished with errors.";
    }
    // executedActions is a QSet, so the rows follow its iteration order, not the order in which
    // the actions ran.
    QVector<QPair<QString, QString>> rows;
    for (const QPair<PackageName, ActionName>& action : std::as_const(executedActions))
        rows.append({action.first, action.second});
    io->printTable(rows, QStringLiteral("ExecutedActions"));
    if (rebootRequired)
        io->notifyRebootRequired();
    // A stopped run or an incomplete clean-up may come from a full disk. The run succeeds only
    // when neither happened.
    if (stopped || !cleanedUp)
        reportFullDisk(*io, installDir, tempDir);
    finish(!stopped && cleanedUp);
}

} // namespace zentor::op
