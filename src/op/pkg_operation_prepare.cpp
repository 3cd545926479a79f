#include "io/input_output.h"
#include "op/pkg_logging.h"
#include "op/pkg_operation.h"
#include "registry/package_registry.h"
#include "resolve/newest_offered_package.h"
#include "util/self_identity.h"

#include <QCoreApplication>
#include <QDir>

// The calculation and prepare stages: from the plan to every package
// downloaded, validated and unpacked.
namespace zentor::op {

namespace {

QStringList names(const QVector<PackageName>& list)
{
    return QStringList(list.cbegin(), list.cend());
}

// "label count names", the items of one line of the plan's log.
QString planItem(const QString& label, const QVector<PackageName>& list)
{
    return QStringLiteral("%1 %2 %3").arg(label).arg(list.size()).arg(names(list).join(QLatin1Char(' ')));
}

void logPlan(const step::CalculationResult& result)
{
    qCDebug(lcPkg) << "Calculation step finished.";
    qCDebug(lcPkg).noquote() << QStringLiteral("  I: ")
                                    + QStringList{planItem(QStringLiteral("Packages already installed:"),
                                                           result.alreadyInstalled),
                                                  planItem(QStringLiteral("Additional dependencies:"),
                                                           result.needInstallDeps),
                                                  planItem(QStringLiteral("Cannot install:"),
                                                           result.cannotWithUnknownDeps),
                                                  planItem(QStringLiteral("Unknown:"), result.unknownPackages),
                                                  planItem(QStringLiteral("Unknown dependencies"), result.unknownDeps)}
                                          .join(QStringLiteral("; "));
    qCDebug(lcPkg).noquote() << QStringLiteral("  R: ")
                                    + QStringList{planItem(QStringLiteral("Not installed:"), result.notInstalled),
                                                  planItem(QStringLiteral("Additional dependencies:"),
                                                           result.needRemoveDependent),
                                                  planItem(QStringLiteral("To remove:"), result.canRemove),
                                                  planItem(QStringLiteral("Unknown:"), result.unknownRemovals),
                                                  planItem(QStringLiteral("Unknown dependencies"), {})}
                                          .join(QStringLiteral("; "));
}

} // namespace

void PkgOperation::onCalculationDone(zentor::step::CalculationResult result)
{
    logPlan(result);
    for (const PackageName& name : std::as_const(removeNames))
        result.canInstall.removeAll(name);
    if (upgrade)
        amendUpgradeHistory(result);
    if (!checkPlan(result))
        return;

    if (upgrade && result.canInstall.contains(PackageName(util::selfPackageName())) && isRunningFromSelfPackage()) {
        startSelfUpgrade();
        return;
    }

    const int installCount = result.needInstallDeps.size() + result.canInstall.size();
    const int removeCount = result.canRemove.size() + result.needRemoveDependent.size();
    progressMaximum = 4 * installCount + removeCount + (installCount > 0 ? 1 : 0) + (removeCount > 0 ? 1 : 0) + 1;

    uninstallNames += result.canRemove;
    uninstallNames += result.needRemoveDependent;
    if (installCount == 0) {
        onPrepareStepsFinished();
        return;
    }
    startDownloads(result);
}

// The plan's errors end the run, and so does a plan with nothing to do.
bool PkgOperation::checkPlan(const step::CalculationResult& result)
{
    const QVector<PackageName> unknown = result.unknownPackages + result.unknownRemovals;
    if (!unknown.isEmpty()) {
        reportError(QStringLiteral("The following packages are unknown: %1, aborting.")
                        .arg(names(unknown).join(QStringLiteral(", "))));
        emit finished(false);
        return false;
    }
    if (!result.cannotWithUnknownDeps.isEmpty()) {
        reportError(QStringLiteral("Some packages cannot be installed (%1), aborting.")
                        .arg(names(result.cannotWithUnknownDeps).join(QStringLiteral(", "))));
        emit finished(false);
        return false;
    }
    if (result.canInstall.isEmpty() && result.canRemove.isEmpty()) {
        io->printComment(QStringLiteral("Nothing to do, aborting."));
        emit finished(true);
        return false;
    }
    return true;
}

bool PkgOperation::isRunningFromSelfPackage() const
{
    // QDir compares canonical paths, and the program's directory is where
    // the running file really lies, links resolved.
    return QDir(QCoreApplication::applicationDirPath())
        == QDir(QDir(installDir).absoluteFilePath(util::selfPackageName()));
}

// Every package is requested in one pass; a name the registry cannot place
// fails like a download. Whatever happens, one check from the event loop
// ends the stage when nothing could start.
void PkgOperation::startDownloads(const step::CalculationResult& result)
{
    // An abort that came during the calculation stops the run before its
    // first download.
    if (aborted)
        abortPrepareSteps();
    for (const PackageName& name : result.needInstallDeps + result.canInstall) {
        if (!prepareOk)
            break;
        const std::optional<QUrl> url = packageUrl(*registry, name);
        if (!url) {
            onDownloadError(name, step::DownloadStep::Error::NotFound);
            continue;
        }
        downloadStep->download(name, *url);
    }
    checkPrepareStepsLater();
}

std::optional<QUrl> PkgOperation::packageUrl(const registry::PackageRegistry& registry, const PackageName& name) const
{
    const std::optional<repocomm::RepositoryPackage> package = resolve::newestOfferedPackage(registry, name);
    if (!package) {
        qCCritical(lcPkg) << "Can't find installed package entry in DB" << name;
        return std::nullopt;
    }
    return package->url;
}

void PkgOperation::onCalculationError(zentor::step::CalculateStep::Error error)
{
    qCDebug(lcPkg) << "Calculation error:" << error;
    reportError(QStringLiteral("Failed on calculation. Error: %1").arg(step::errorKeyName(error)));
    emit finished(false);
}

void PkgOperation::onDownloaded(zentor::PackageName package)
{
    const QString file = downloadStep->filePath(package);
    qCDebug(lcPkg) << "Downloaded" << package << "as" << file;
    io->printCommentPair(QStringLiteral("Downloaded"), package);
    updateProgress();
    cleanupStep->scheduleRemoveFile(file);
    if (aborted)
        abortPrepareSteps();
    else if (prepareOk)
        validateStep->validate(package, file);
}

void PkgOperation::onDownloadError(zentor::PackageName package, zentor::step::DownloadStep::Error error)
{
    qCDebug(lcPkg) << "Error downloading" << package << ":" << error;
    if (error != step::DownloadStep::Error::Aborted)
        io->printCommentPair(QStringLiteral("Error downloading."), package);
    abortPrepareSteps();
    // A download that could not start leaves no step working to announce the
    // end of the stage.
    checkPrepareStepsLater();
}

void PkgOperation::onValidated(zentor::PackageName package, zentor::step::ValidateStep::Result result)
{
    if (result == step::ValidateStep::Result::Ok)
        onValidationSuccess(package);
    else
        onValidationError(package, result);
}

void PkgOperation::onValidationSuccess(zentor::PackageName package)
{
    qCDebug(lcPkg) << "Validated" << package << ": ok";
    io->printCommentPair(QStringLiteral("Validated"), package);
    updateProgress();
    if (aborted)
        abortPrepareSteps();
    else if (prepareOk)
        unpackStep->unpack(package, downloadStep->filePath(package));
}

void PkgOperation::onValidationError(zentor::PackageName package, zentor::step::ValidateStep::Result result)
{
    qCDebug(lcPkg) << "Validated" << package << ":" << result;
    switch (result) {
    case step::ValidateStep::Result::Aborted:
        break;
    case step::ValidateStep::Result::GenericInvalid:
        reportError(QStringLiteral("Invalid or malformed package: '%1'.").arg(package));
        break;
    case step::ValidateStep::Result::BadSignature:
        reportError(QStringLiteral("Invalid signature: '%1'.").arg(package));
        break;
    default:
        reportError(QStringLiteral("Unknown validation error: '%1'.").arg(package));
        break;
    }
    abortPrepareSteps();
}

void PkgOperation::onUnpacked(zentor::PackageName name)
{
    const QDir directory = unpackStep->unpackedDir(name);
    qCDebug(lcPkg) << "Unpacked" << name << "into" << directory.absolutePath();
    io->printCommentPair(QStringLiteral("Unpacked"), name);
    updateProgress();
    cleanupStep->scheduleRemoveDir(directory);
    if (aborted) {
        abortPrepareSteps();
        return;
    }
    if (!prepareOk)
        return;
    for (const step::InstallStep::InstallRequest& request : std::as_const(preparedPackages)) {
        if (request.packageName == name)
            pkgFatal("Package name collision met!");
    }
    preparedPackages.append({.packageName = name});
}

void PkgOperation::onUnpackError(zentor::PackageName package, zentor::step::UnpackStep::Error error)
{
    qCDebug(lcPkg) << "Failed to unpack" << package << ":" << error;
    if (error != step::UnpackStep::Error::Aborted)
        reportError(QStringLiteral("Failed to unpack '%1'.").arg(package));
    abortPrepareSteps();
}

void PkgOperation::abortPrepareSteps()
{
    prepareOk = false;
    downloadStep->abort();
    validateStep->abort();
    unpackStep->abort();
}

bool PkgOperation::isPrepareStageRunning() const
{
    return downloadStep && !prepareFinished
        && (downloadStep->isWorking() || validateStep->isWorking() || unpackStep->isWorking());
}

void PkgOperation::checkPrepareStepsLater()
{
    QMetaObject::invokeMethod(this, &PkgOperation::onPrepareStepsFinished, Qt::QueuedConnection);
}

void PkgOperation::onPrepareStepsFinished()
{
    qCDebug(lcPkg) << "A prepare step finished:" << sender();
    if (downloadStep->isWorking() || validateStep->isWorking() || unpackStep->isWorking())
        return;
    if (prepareFinished)
        return;
    prepareFinished = true;
    if (!prepareOk || aborted) {
        qCDebug(lcPkg) << "Skipping to cleanup stage.";
        stopped = stopped || aborted;
        startCleanup();
        return;
    }
    QStringList unpackedDirs;
    for (step::InstallStep::InstallRequest& request : preparedPackages) {
        request.packageFilePath = downloadStep->filePath(request.packageName);
        request.unpackedDir = unpackStep->unpackedDir(request.packageName);
        unpackedDirs.append(request.unpackedDir.absolutePath());
    }
    rememberReplacedReasons();
    if (uninstallNames.isEmpty()) {
        onUninstallFinished();
        return;
    }
    qCDebug(lcPkg) << "Terminating running processes...";
    findLockedFilesStep->process(uninstallNames, unpackedDirs);
}

void PkgOperation::updateProgress()
{
    if (progressMaximum < 1) {
        qCDebug(lcPkg) << "Invalid progress maximum reported.";
        return;
    }
    ++progress;
    io->printProgress(progress * 100 / progressMaximum);
}

void PkgOperation::onActionsProgress(int value)
{
    if (progressMaximum < 1) {
        qCDebug(lcPkg) << "Invalid progress maximum reported.";
        return;
    }
    io->printProgress(progress * 100 / progressMaximum + value / progressMaximum);
}

} // namespace zentor::op
