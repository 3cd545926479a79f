#include "op/self_upgrade_operation.h"

#include "io/input_output.h"
#include "op/full_disk_report.h"
#include "op/install_reason_names.h"
#include "op/journal_recovery.h"
#include "op/package_preparation.h"
#include "op/refused_offers.h"
#include "op/registry_absence.h"
#include "op/run_leftovers.h"
#include "op/self_upgrade_logging.h"
#include "op/signature_warning.h"
#include "op/working_files.h"
#include "registry/package_registry.h"
#include "resolve/newest_offered_package.h"
#include "step/cleanup_step.h"
#include "step/self_uninstall_step.h"
#include "step/step_fatal.h"
#include "util/environment_switches.h"
#include "util/self_identity.h"
#include "util/url_credentials.h"
#include "util/working_directories.h"
#include "version/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

Q_LOGGING_CATEGORY(lcSelfUpgrade, "zentor.selfupgrade", QtInfoMsg)

namespace zentor::op {

namespace {

PackageName ownPackage()
{
    return PackageName(util::selfPackageName());
}

// The newest installed version of the program's own package, if any.
std::optional<registry::InstalledPackage> newestInstalled(const registry::PackageRegistry& registry)
{
    const std::optional<int> id =
        registry.findNewestPackageId(util::selfPackageName(), registry::PackageFilter::Installed);
    return id ? registry.loadInstalledPackage(*id) : std::nullopt;
}

} // namespace

SelfUpgradeOperation::SelfUpgradeOperation(std::shared_ptr<io::InputOutput> io)
    : io(io)
    , authenticator(io)
    , progress(*io, lcSelfUpgrade())
{
}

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

void SelfUpgradeOperation::setLoginsForThisRun(RepositoryLogins logins)
{
    authenticator.setLoginsForThisRun(std::move(logins));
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
        tellRefusedOffers(*io, *registry, {ownPackage()});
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

    offeredVersion = offered->version;
    createSteps();
    if (!verifySignatures)
        showSignatureCheckDisabled(*io);
    progress.setMaximum(5);
    connectSteps();
    const QVector<PackagePreparation::Request> packages{{ownPackage(), step::plannedDownloadOf(*offered)}};
    recordWorkingFiles(*registry, tempDir, preparation->workingFiles(packages));
    preparation->start(packages);
}

bool SelfUpgradeOperation::checkPreconditions()
{
    if (!registry) {
        io->printWarning(QStringLiteral("Registry is not available."));
        reportRegistryAbsence(*io, installDir);
        return false;
    }
    if (tempDir.isEmpty())
        step::fatalInCategory(lcSelfUpgrade(), "Temporary directory not set.");
    if (installDir.isEmpty())
        step::fatalInCategory(lcSelfUpgrade(), "Target directory not set.");
    bool rightsAccepted = true;
    if (env::keepInstallDirRights())
        qCDebug(lcSelfUpgrade) << "Skipping install directory rights check.";
    else
        rightsAccepted = util::checkWorkingDirectoriesRestricted(io, tempDir, installDir).isEmpty();
    // After the rights' own words: which file or folder this user may not change.
    if (const std::optional<QString> refusal = util::installationChangeRefusal(installDir, tempDir)) {
        io->printWarning(*refusal);
        return false;
    }
    return rightsAccepted;
}

// A run that hands over holds the lock and has recovered what runs cut
// short left; a self-upgrade command does both itself.
bool SelfUpgradeOperation::lockInstallation()
{
    if (installationLock)
        return true;
    std::expected<std::shared_ptr<InstallationLock>, QString> lock = InstallationLock::acquire(installDir, tempDir, registry);
    if (!lock) {
        io->printWarning(lock.error());
        return false;
    }
    installationLock = std::move(*lock);
    connect(this, &Operation::finished, this, [this] { installationLock->release(); });
    if (!recoverAndReport(*registry, installDir, tempDir, *io).succeeded())
        return false;
    removeRunLeftovers(*registry, tempDir);
    for (const PackageOnOwnName& file : removeMovedAsideLeftovers(*registry, installDir))
        io->printWarning(keptPackageFileWarning(file));
    return true;
}

bool SelfUpgradeOperation::isNewerVersionOffered(const QString& offered) const
{
    const std::optional<registry::InstalledPackage> newest = newestInstalled(*registry);
    // Without an installed version the links' hand-over reports the missing entry.
    if (!newest)
        return true;
    const QString& installed = newest->properties.version;
    const std::optional<version::Version> installedVersion = version::try_parse(installed.toStdString());
    const std::optional<version::Version> offeredVersion = version::try_parse(offered.toStdString());
    // As for every other package, a text that is no semantic version is never newer.
    if (!installedVersion || !offeredVersion) {
        qCWarning(lcSelfUpgrade) << "Cannot compare the versions, not semantic versions:" << installed << offered;
        return false;
    }
    qCDebug(lcSelfUpgrade) << "Installed version" << installed << "offered version" << offered;
    return *installedVersion < *offeredVersion;
}

void SelfUpgradeOperation::createSteps()
{
    journal = std::make_unique<step::InstallationJournal>(*registry, installDir);
    installStep = std::make_unique<step::InstallStep>(installDir, registry);
    installStep->setJournal(journal.get());
    selfUninstallStep = std::make_unique<step::SelfUninstallStep>(installDir, registry);
    selfUninstallStep->setJournal(journal.get());
    cleanupStep = std::make_unique<step::CleanupStep>(registry);
    // What the install step brings over from another file system waits in
    // the folders of moved-aside files; one that an installed package's file
    // keeps stays.
    for (const QString& folder : movedAsideFoldersToRemove(*registry, installDir, lcSelfUpgrade()).removable)
        cleanupStep->scheduleRemoveDir(QDir(folder));
    // The download step makes its folder at once; it goes with the run's
    // other working files, once they have left it empty.
    recordWorkingFolders(*registry, tempDir, {downloadFolder(tempDir)});
    preparation = std::make_unique<PackagePreparation>(
        PackagePreparation::Settings{.downloadDir = QDir(downloadFolder(tempDir)),
                                     .verifySignatures = verifySignatures,
                                     .packageManagerChecks = true,
                                     .packageFailure = PackagePreparation::PackageFailure::Error,
                                     .installed = registry,
                                     .category = lcSelfUpgrade()},
        *io, progress, *cleanupStep, &authenticator, [this](const QString& message) { io->printWarning(message); });
}

// Every connection is queued: each slot runs from the event loop once the
// step's own call has returned and its bookkeeping is done.
void SelfUpgradeOperation::connectSteps()
{
    constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
    connect(preparation.get(), &PackagePreparation::finished, this, &SelfUpgradeOperation::onPrepared, queued);
    connect(installStep.get(), &step::InstallStep::installed, this, &SelfUpgradeOperation::onInstalled, queued);
    connect(installStep.get(), &step::InstallStep::error, this, &SelfUpgradeOperation::onInstallError, queued);
    connect(installStep.get(), &step::InstallStep::finished, this, &SelfUpgradeOperation::onInstallFinished, queued);
    connect(selfUninstallStep.get(), &step::SelfUninstallStep::symlinksHandedOver, this,
            &SelfUpgradeOperation::onSymlinksHandedOver, queued);
    connect(selfUninstallStep.get(), &step::SelfUninstallStep::finished, this, &SelfUpgradeOperation::onUninstalled,
            queued);
    connect(cleanupStep.get(), &step::CleanupStep::finished, this, &SelfUpgradeOperation::onCleanedUp, queued);
}

// The links of the installed version go to the new version's installation,
// which replaces them.
void SelfUpgradeOperation::onPrepared(bool prepared)
{
    if (!prepared) {
        leaveForCleanup();
        return;
    }
    selfUninstallStep->handOverSymlinks();
}

void SelfUpgradeOperation::onSymlinksHandedOver(bool success)
{
    if (!success) {
        // The front end tells it, with why.
        qCInfo(lcSelfUpgrade)
            << "Failed to remove existing symlinks, created by the installed version of the package";
        fail(QStringLiteral("Failed to prepare '%1' package installation. %2")
                 .arg(ownPackage(), selfUninstallStep->whyNoLinksHandedOver()));
        return;
    }
    InstallReasonNames names;
    if (const std::optional<registry::InstalledPackage> replaced = newestInstalled(*registry))
        names.keepReplacedReason(ownPackage(), replaced->installedReason);
    installStep->replaceLinks(ownPackage(), selfUninstallStep->handedOverLinks());
    // The new program repeats the command: one that cannot start would be
    // all that is left to start.
    installStep->requireProgram(ownPackage(), newProgram());
    installStep->install(preparation->preparedPackages(), names.requested, names.pushed);
}

void SelfUpgradeOperation::onInstalled(PackageName name)
{
    qCDebug(lcSelfUpgrade) << "Installed" << name;
    io->printCommentPair(QStringLiteral("Installed"), name);
    progress.advance();
}

void SelfUpgradeOperation::onInstallError(PackageName name, step::InstallStep::Error error)
{
    qCDebug(lcSelfUpgrade) << "Error installing" << name << ":" << static_cast<int>(error);
    // Undoing the new version gave the installed one its links back.
    const QString reason = installStep->failureReason();
    installStep->abort();
    fail(installFailure(reason));
}

void SelfUpgradeOperation::onInstallFinished()
{
    // After a failure the clean-up already runs.
    if (ok)
        selfUninstallStep->uninstallOldVersion(offeredVersion);
}

void SelfUpgradeOperation::onUninstalled(bool success)
{
    if (success)
        repeatInvocation();
    else
        fail(QStringLiteral("Failed to uninstall old '%1' package").arg(ownPackage()));
}

// The new program starts once the run is over, its history row complete: an
// open row is what the new run takes for one that a kill cut short.
void SelfUpgradeOperation::onCleanedUp(bool cleanedUp)
{
    if (cleanedUp) {
        io->printComment(QStringLiteral("Removed temporary files."));
        progress.advance();
        qCDebug(lcSelfUpgrade) << "Cleanup stage finished with success.";
    } else {
        io->printWarning(QStringLiteral("Failed to remove some temporary files."));
        qCDebug(lcSelfUpgrade) << "Cleanup stage finished with errors.";
    }
    if (!ok || !cleanedUp)
        reportFullDisk(*io, installDir, tempDir);
    removeWorkingFiles(*registry, tempDir);
    emit finished(ok && cleanedUp);
    if (startsNewProgram)
        startNewProgram();
}

void SelfUpgradeOperation::fail(const QString& message)
{
    io->printWarning(message);
    leaveForCleanup();
}

void SelfUpgradeOperation::leaveForCleanup()
{
    ok = false;
    cleanupStep->start();
}

void SelfUpgradeOperation::repeatInvocation()
{
    startsNewProgram = !io->requestCommandRepeat();
    cleanupStep->start();
}

QString SelfUpgradeOperation::newProgram() const
{
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QDir(QDir(installDir).absoluteFilePath(ownPackage())).absoluteFilePath(programName);
}

// Once this run's temporary files are gone and its lock is given up, so that
// the new program's run neither loses its files to this clean-up nor finds
// the installation taken.
void SelfUpgradeOperation::startNewProgram()
{
    const QString program = newProgram();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    installationLock->release();
    // The arguments may carry a repository URL with its login.
    qCDebug(lcSelfUpgrade) << "Repeating upgrade operation invocation:" << program << util::withoutUrlLogins(arguments);
    if (QProcess::startDetached(program, arguments))
        return;
    // The new version is in place and this run's work is done; what it was
    // to go on with is not, and the user is the one to start it. The log has
    // the line once, beside the front end.
    qCInfo(lcSelfUpgrade) << "Failed to start" << program;
    io->printWarning(QStringLiteral("Failed to start \"%1\", the new version's program, to repeat the command. "
                                    "Run the command again.")
                         .arg(QDir::toNativeSeparators(program)));
}

} // namespace zentor::op
