#include "op/self_upgrade_operation.h"

#include "io/input_output.h"
#include "op/self_upgrade_logging.h"
#include "op/signature_warning.h"
#include "registry/package_registry.h"
#include "resolve/newest_offered_package.h"
#include "step/cleanup_step.h"
#include "step/self_uninstall_step.h"
#include "util/environment_switches.h"
#include "util/self_identity.h"
#include "util/working_directories.h"
#include "version/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

Q_LOGGING_CATEGORY(lcSelfUpgrade, "zentor.selfupgrade", QtInfoMsg)

namespace zentor::op {

namespace {

[[noreturn]] void fatal(const char* message)
{
    QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcSelfUpgrade().categoryName())
        .fatal("%s", message);
}

PackageName ownPackage()
{
    return PackageName(util::selfPackageName());
}

std::optional<QString> newestInstalledVersion(const registry::PackageRegistry& registry)
{
    const std::optional<int> id =
        registry.findNewestPackageId(util::selfPackageName(), registry::PackageFilter::Installed);
    const std::optional<types::PackageProperties> package = id ? registry.loadPackage(*id) : std::nullopt;
    if (!package)
        return std::nullopt;
    return package->version;
}

QString validationMessage(step::ValidateStep::Result result)
{
    switch (result) {
    case step::ValidateStep::Result::GenericInvalid:
        return QStringLiteral("Invalid or malformed package: '%1'.");
    case step::ValidateStep::Result::BadSignature:
        return QStringLiteral("Invalid signature: '%1'.");
    case step::ValidateStep::Result::Aborted:
        return QStringLiteral("Validation step aborted for package: '%1'.");
    default:
        return QStringLiteral("Unknown validation error: '%1'.");
    }
}

QString installErrorText(step::InstallStep::Error error)
{
    switch (error) {
    case step::InstallStep::AccessDenied:
        return QStringLiteral("Access denied");
    case step::InstallStep::Aborted:
        return QStringLiteral("Aborted");
    default:
        return QString();
    }
}

} // namespace

SelfUpgradeOperation::SelfUpgradeOperation(std::shared_ptr<io::InputOutput> io) : io(io), authenticator(io) {}

SelfUpgradeOperation::~SelfUpgradeOperation() = default;

void SelfUpgradeOperation::setVerifySignatures(bool verifySignatures)
{
    this->verifySignatures = verifySignatures;
}

void SelfUpgradeOperation::setRegistry(registry::PackageRegistry* registry)
{
    this->registry = registry;
}

void SelfUpgradeOperation::setInstallDir(const QString& installDir)
{
    this->installDir = installDir;
}

void SelfUpgradeOperation::setTempDir(const QString& tempDir)
{
    this->tempDir = tempDir;
}

void SelfUpgradeOperation::setInstallationLock(std::shared_ptr<InstallationLock> lock)
{
    installationLock = std::move(lock);
}

void SelfUpgradeOperation::exec()
{
    qCDebug(lcSelfUpgrade) << "Starting.";
    if (!checkPreconditions() || !lockInstallation()) {
        emit finished(false);
        return;
    }
    const std::optional<repocomm::RepositoryPackage> offered = resolve::newestOfferedPackage(*registry, ownPackage());
    if (!offered || offered->url.isEmpty()) {
        qCCritical(lcSelfUpgrade) << "Can't find installed package entry in DB" << ownPackage();
        // Nothing to download: the run ends here, before any step starts.
        io->printWarning(QStringLiteral("The following packages are unknown: %1, aborting.").arg(ownPackage()));
        emit finished(false);
        return;
    }
    if (!isNewerVersionOffered(offered->version)) {
        // Installing the same or an older version beside itself would only
        // take the running program's links away.
        io->printComment(QStringLiteral("Nothing to do, aborting."));
        emit finished(true);
        return;
    }

    createSteps();
    if (!verifySignatures)
        showSignatureCheckDisabled(*io);
    progressMaximum = 5;
    connectSteps();
    downloadStep->download(ownPackage(), offered->url);
}

bool SelfUpgradeOperation::checkPreconditions()
{
    if (!registry) {
        io->printWarning(QStringLiteral("Registry is not available."));
        return false;
    }
    if (tempDir.isEmpty())
        fatal("Temporary directory not set.");
    if (installDir.isEmpty())
        fatal("Target directory not set.");
    if (env::keepInstallDirRights()) {
        qCDebug(lcSelfUpgrade) << "Skipping install directory rights check.";
        return true;
    }
    return util::checkWorkingDirectoriesRestricted(io, tempDir, installDir).isEmpty();
}

bool SelfUpgradeOperation::lockInstallation()
{
    if (installationLock)
        return true;
    std::expected<std::shared_ptr<InstallationLock>, QString> lock = InstallationLock::acquire(installDir, tempDir);
    if (!lock) {
        io->printWarning(lock.error());
        return false;
    }
    installationLock = std::move(*lock);
    connect(this, &Operation::finished, this, [this] { installationLock->release(); });
    return true;
}

bool SelfUpgradeOperation::isNewerVersionOffered(const QString& offered) const
{
    const std::optional<QString> installed = newestInstalledVersion(*registry);
    // Without an installed version the link removal reports the missing entry.
    if (!installed)
        return true;
    const std::optional<version::Version> installedVersion = version::try_parse(installed->toStdString());
    const std::optional<version::Version> offeredVersion = version::try_parse(offered.toStdString());
    // As for every other package, a text that is no semantic version is never newer.
    if (!installedVersion || !offeredVersion) {
        qCWarning(lcSelfUpgrade) << "Cannot compare the versions, not semantic versions:" << *installed << offered;
        return false;
    }
    qCDebug(lcSelfUpgrade) << "Installed version" << *installed << "offered version" << offered;
    return *installedVersion < *offeredVersion;
}

void SelfUpgradeOperation::createSteps()
{
    downloadStep = std::make_unique<step::DownloadStep>(QDir(tempDir + QStringLiteral("/download")), &authenticator);
    validateStep = std::make_unique<step::ValidateStep>();
    unpackStep = std::make_unique<step::UnpackStep>();
    installStep = std::make_unique<step::InstallStep>(installDir, registry);
    selfUninstallStep = std::make_unique<step::SelfUninstallStep>(installDir, registry);
    cleanupStep = std::make_unique<step::CleanupStep>(registry);

    validateStep->setSignatureCheckEnabled(verifySignatures);
    validateStep->enablePackageManagerChecks();
    cleanupStep->scheduleRemoveDir(QDir(QDir(tempDir).absoluteFilePath(QStringLiteral("download"))));
}

// Every connection is queued: each slot runs from the event loop once the
// step's own call has returned and its bookkeeping is done.
void SelfUpgradeOperation::connectSteps()
{
    constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
    connect(downloadStep.get(), &step::DownloadStep::downloaded, this, &SelfUpgradeOperation::onDownloaded, queued);
    connect(downloadStep.get(), &step::DownloadStep::error, this, &SelfUpgradeOperation::onDownloadError, queued);
    connect(validateStep.get(), &step::ValidateStep::validated, this, &SelfUpgradeOperation::onValidated, queued);
    connect(unpackStep.get(), &step::UnpackStep::unpacked, this, &SelfUpgradeOperation::onUnpacked, queued);
    connect(unpackStep.get(), &step::UnpackStep::error, this, &SelfUpgradeOperation::onUnpackError, queued);
    connect(installStep.get(), &step::InstallStep::installed, this, &SelfUpgradeOperation::onInstalled, queued);
    connect(installStep.get(), &step::InstallStep::error, this, &SelfUpgradeOperation::onInstallError, queued);
    connect(installStep.get(), &step::InstallStep::finished, this, &SelfUpgradeOperation::onInstallFinished, queued);
    connect(selfUninstallStep.get(), &step::SelfUninstallStep::symlinksRemoved, this,
            &SelfUpgradeOperation::onSymlinksRemoved, queued);
    connect(selfUninstallStep.get(), &step::SelfUninstallStep::finished, this, &SelfUpgradeOperation::onUninstalled,
            queued);
    connect(cleanupStep.get(), &step::CleanupStep::finished, this, &SelfUpgradeOperation::onCleanedUp, queued);
}

void SelfUpgradeOperation::onDownloaded(PackageName name)
{
    const QString path = downloadStep->filePath(name);
    qCDebug(lcSelfUpgrade) << "Downloaded" << name << "as" << path;
    io->printCommentPair(QStringLiteral("Downloaded"), name);
    updateProgress();
    validateStep->validate(name, path);
    cleanupStep->scheduleRemoveFile(path);
}

void SelfUpgradeOperation::onDownloadError(PackageName name, step::DownloadStep::Error error)
{
    qCDebug(lcSelfUpgrade) << "Error downloading" << name << ":" << error;
    fail(QStringLiteral("Error downloading %1.").arg(name));
}

void SelfUpgradeOperation::onValidated(PackageName name, step::ValidateStep::Result result)
{
    if (result == step::ValidateStep::Result::Ok)
        onValidationSuccess(name);
    else
        onValidationError(name, result);
}

void SelfUpgradeOperation::onValidationSuccess(PackageName name)
{
    qCDebug(lcSelfUpgrade) << "Validated" << name << ": ok";
    io->printCommentPair(QStringLiteral("Validated"), name);
    updateProgress();
    unpackStep->unpack(name, downloadStep->filePath(name));
}

void SelfUpgradeOperation::onValidationError(PackageName name, step::ValidateStep::Result result)
{
    fail(validationMessage(result).arg(name));
}

void SelfUpgradeOperation::onUnpacked(PackageName name)
{
    const QDir directory = unpackStep->unpackedDir(name);
    qCDebug(lcSelfUpgrade) << "Unpacked" << name << "into" << directory.absolutePath();
    io->printCommentPair(QStringLiteral("Unpacked"), name);
    updateProgress();
    cleanupStep->scheduleRemoveDir(directory);
    selfUninstallStep->removeSymlinks();
}

void SelfUpgradeOperation::onUnpackError(PackageName name, step::UnpackStep::Error error)
{
    qCDebug(lcSelfUpgrade) << "Failed to unpack" << name << ":" << error;
    fail(QStringLiteral("Failed to unpack '%1'.").arg(name));
}

void SelfUpgradeOperation::onSymlinksRemoved(bool success)
{
    if (!success) {
        qCWarning(lcSelfUpgrade)
            << "Failed to remove existing symlinks, created by the installed version of the package";
        fail(QStringLiteral("Failed to prepare '%1' package installation.").arg(ownPackage()));
        return;
    }
    const PackageName name = ownPackage();
    // No requested or pushed names: the new version is recorded as a dependency installation.
    installStep->install({{name, downloadStep->filePath(name), unpackStep->unpackedDir(name)}}, {}, {});
}

void SelfUpgradeOperation::onInstalled(PackageName name)
{
    qCDebug(lcSelfUpgrade) << "Installed" << name;
    io->printCommentPair(QStringLiteral("Installed"), name);
    updateProgress();
}

void SelfUpgradeOperation::onInstallError(PackageName name, step::InstallStep::Error error)
{
    qCDebug(lcSelfUpgrade) << "Error installing" << name << ":" << static_cast<int>(error);
    installStep->abort();
    // The installed version stays the program; it needs its links back.
    if (!selfUninstallStep->restoreSymlinks())
        qCWarning(lcSelfUpgrade) << "Failed to restore the links of the installed version";
    fail(QStringLiteral("Failed to install: %2.").arg(installErrorText(error)));
}

void SelfUpgradeOperation::onInstallFinished()
{
    // After a failure the clean-up already runs.
    if (ok)
        selfUninstallStep->uninstallOldVersion();
}

void SelfUpgradeOperation::onUninstalled(bool success)
{
    if (success)
        repeatInvocation();
    else
        fail(QStringLiteral("Failed to uninstall old '%1' package").arg(ownPackage()));
}

void SelfUpgradeOperation::onCleanedUp(bool success)
{
    if (startsNewProgram)
        startNewProgram();
    if (success) {
        onCleanUpSuccess();
        emit finished(ok);
    } else {
        onCleanUpError();
        emit finished(false);
    }
}

void SelfUpgradeOperation::onCleanUpSuccess()
{
    io->printComment(QStringLiteral("Removed temporary files."));
    updateProgress();
    qCDebug(lcSelfUpgrade) << "Cleanup stage finished with success.";
}

void SelfUpgradeOperation::onCleanUpError()
{
    io->printWarning(QStringLiteral("Failed to remove some temporary files."));
    qCDebug(lcSelfUpgrade) << "Cleanup stage finished with errors.";
}

void SelfUpgradeOperation::fail(const QString& message)
{
    ok = false;
    io->printWarning(message);
    cleanupStep->start();
}

void SelfUpgradeOperation::updateProgress()
{
    if (progressMaximum <= 0) {
        qCDebug(lcSelfUpgrade) << "Invalid progress maximum reported.";
        return;
    }
    ++progress;
    io->printProgress(progress * 100 / progressMaximum);
}

void SelfUpgradeOperation::repeatInvocation()
{
    startsNewProgram = !io->requestCommandRepeat();
    cleanupStep->start();
}

// Once this run's temporary files are gone and its lock is given up, so that
// the new program's run neither loses its files to this clean-up nor finds
// the installation taken.
void SelfUpgradeOperation::startNewProgram()
{
    // The new version's program, reached through the link it installed.
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString program = QDir(QDir(installDir).absoluteFilePath(ownPackage())).absoluteFilePath(programName);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    installationLock->release();
    qCDebug(lcSelfUpgrade) << "Repeating upgrade operation invocation:" << program << arguments;
    if (!QProcess::startDetached(program, arguments))
        qCWarning(lcSelfUpgrade) << "Failed to start" << program;
}

} // namespace zentor::op
