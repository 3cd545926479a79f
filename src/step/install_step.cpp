#include "step/install_step.h"

#include "package/package_file.h"
#include "step/install_logging.h"
#include "step/step_fatal.h"
#include "types/package_enums.h"
#include "version/version.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QTimer>

namespace zentor::step {

Q_LOGGING_CATEGORY(installLog, "zentor.step.install", QtInfoMsg)

namespace {

// Equal texts, or versions of equal precedence ("1.0.0" and "1.0.0+build.7").
bool isSameVersion(const QString& planned, const QString& held)
{
    if (planned == held)
        return true;
    const std::optional<version::Version> plannedVersion = version::try_parse(planned.toStdString());
    const std::optional<version::Version> heldVersion = version::try_parse(held.toStdString());
    return plannedVersion && heldVersion && std::is_eq(*plannedVersion <=> *heldVersion);
}

} // namespace

std::optional<QString> InstallStep::plannedPackageMismatch(const InstallRequest& request,
                                                           const types::PackageProperties& held)
{
    const std::optional<PlannedPackage>& planned = request.planned;
    if (held.name == request.packageName
        && (!planned || (isSameVersion(planned->version, held.version) && planned->architecture == held.architecture)))
        return std::nullopt;
    const QString file = QFileInfo(request.packageFilePath).fileName();
    if (!planned)
        return QStringLiteral("The package file %1 holds %2, not the planned %3.").arg(file, held.name, request.packageName);
    return QStringLiteral("The package file %1 holds %2 %3 (%4), not the planned %5 %6 (%7).")
        .arg(file, held.name, held.version, held.architecture, request.packageName, planned->version,
             planned->architecture);
}

InstallStep::InstallStep(const QString& installDir, registry::PackageRegistry* registry)
    : installDir(installDir), registry(registry)
{
    registerNameMetaTypes();
    qRegisterMetaType<Error>("zentor::step::InstallStep::Error");
}

InstallStep::~InstallStep()
{
    if (working)
        fatalInCategory(installLog(), "Destroyed while working.");
}

void InstallStep::install(const QVector<InstallRequest>& requests, const QStringList& requestedNames,
                          const QStringList& pushedNames)
{
    if (aborted) {
        qCWarning(installLog) << "Already aborted.";
        return;
    }
    if (working) {
        qCWarning(installLog) << "Already working.";
        return;
    }
    pending = requests;
    this->requestedNames = requestedNames;
    this->pushedNames = pushedNames;
    working = true;
    processNextPending();
}

bool InstallStep::isWorking() const
{
    return working;
}

void InstallStep::processNextPending()
{
    if (aborted)
        return;
    if (pending.isEmpty()) {
        onWorkerFinished();
        return;
    }
    const InstallRequest request = pending.takeFirst();
    installPackage(request);
}

void InstallStep::onWorkerFinished()
{
    working = false;
    requestedNames.clear();
    pushedNames.clear();
    emit finished();
}

void InstallStep::installPackage(const InstallRequest& request)
{
    const QString& name = request.packageName;
    QFile file(request.packageFilePath);
    PackageFile package(&file);
    if (const std::optional<PackageFile::Error> openError = package.open()) {
        finishPackage(name, InstallFailed);
        return;
    }
    // Only the meta files: the data files were verified and extracted
    // before, and reading them again would cost a second inflate.
    const auto payload = package.readPayload(PackageFile::PayloadFiles::MetaOnly);
    if (!payload) {
        finishPackage(name, InstallFailed);
        return;
    }
    // The signature vouches for the file, not for the repository entry that
    // led to it: a file of another package would be registered under its
    // own name, beside an installed package of that name, and an older one
    // would replace what the plan upgrades.
    if (const std::optional<QString> mismatch = plannedPackageMismatch(request, payload->properties)) {
        qCWarning(installLog).noquote() << *mismatch;
        finishPackage(name, InstallFailed);
        return;
    }

    const std::optional<QVector<DataDirectory>> listing = collectDataListing(request);
    if (!listing)
        qCDebug(installLog) << "Failed to collect file listing.";
    const QVector<DataDirectory> directories = listing.value_or(QVector<DataDirectory>{});
    const std::optional<PackageLayout> layout = checkPackageLayout(request, directories, payload->symlinks);
    if (!layout || !matchesPayload(request, directories, *payload)) {
        finishPackage(name, InstallFailed);
        return;
    }

    // Undoing the package takes away the folders it made, as they were.
    const QStringList createdFolders = foldersToCreate(directories, *layout);
    DataFilesResult data = installDataFiles(request, directories, *layout);
    if (!data.ok) {
        data.mover.rollback();
        removeCreatedFolders(createdFolders);
        finishPackage(name, InstallFailed);
        return;
    }
    const SymlinksResult links = createSymlinks(layout->links);
    const auto undoFilesAndLinks = [&] {
        removeSymlinks(links.links);
        data.mover.rollback();
        removeCreatedFolders(createdFolders);
    };
    if (!links.ok) {
        undoFilesAndLinks();
        finishPackage(name, InstallFailed);
        return;
    }

    const auto packageId =
        registry->registerInstalledPackage(installedPackageRecord(name, *payload, data.files, links.links));
    if (!packageId) {
        qCWarning(installLog) << "Package registration failed:" << packageId.error().message;
        undoFilesAndLinks();
        finishPackage(name, InstallFailed);
        return;
    }
    // A package whose actions are not all recorded could never have them
    // undone or checked: it does not count as installed.
    if (!recordActions(*packageId, payload->actions)) {
        unregister(name, *packageId);
        undoFilesAndLinks();
        finishPackage(name, InstallFailed);
        return;
    }

    installedRecords.push_back({links.links, std::move(data.mover), name, createdFolders});
    finishPackage(name, std::nullopt);
}

registry::InstalledPackage InstallStep::installedPackageRecord(const QString& name, const PayloadContents& payload,
                                                               const std::vector<DataFileEntry>& files,
                                                               const QVector<SymlinkEntry>& links) const
{
    registry::InstalledPackage record;
    record.properties = payload.properties;
    record.installedDate = QDateTime::currentDateTime();
    record.installedReason = installReason(name);
    // The keys were checked before anything was moved.
    for (const DataFileEntry& file : files) {
        record.installedSize += file.size;
        record.files.push_back({file.subpath, *types::directoryKeyFromString(file.directoryKey), false});
    }
    for (const SymlinkEntry& link : links)
        record.files.push_back({link.subpath, *types::directoryKeyFromString(link.directoryKey), true});
    return record;
}

types::InstallEventSource InstallStep::installReason(const QString& name) const
{
    if (pushedNames.contains(name))
        return types::InstallEventSource::RepositoryPush;
    if (requestedNames.contains(name))
        return types::InstallEventSource::ManualInstallation;
    return types::InstallEventSource::DependencyInstallation;
}

void InstallStep::finishPackage(const QString& name, std::optional<Error> failure)
{
    if (failure) {
        emit error(PackageName(name), *failure);
        return;
    }
    emit installed(PackageName(name));
    if (aborted)
        return;
    // The next package starts from the event loop, once the receivers of
    // installed have returned and an abort request had its chance.
    QTimer::singleShot(0, this, &InstallStep::processNextPending);
}

// Undoing goes on without it: the files go either way, and the log tells
// why the registry still lists the package.
void InstallStep::unregister(const QString& name, int packageId) const
{
    if (const std::optional<registry::err::Error> failure = registry->deletePackage(packageId))
        qCCritical(installLog) << "Failed to unregister" << name << ":" << failure->message;
}

void InstallStep::abort()
{
    if (aborted) {
        qCWarning(installLog) << "Already aborted.";
        return;
    }
    qCDebug(installLog) << "Aborting...";
    pending.clear();
    requestedNames.clear();
    pushedNames.clear();
    working = false;
    aborted = true;
    rollback();
}

void InstallStep::rollback()
{
    if (installedRecords.empty()) {
        qCDebug(installLog) << "No packages to roll back.";
        emit rolledBack();
        return;
    }
    // Files and links go back newest first: a device-metadata file that a
    // later package replaced may be an earlier one's, which must be back in
    // its place before that package can put back the file it replaced.
    for (auto record = installedRecords.rbegin(); record != installedRecords.rend(); ++record) {
        removeSymlinks(record->links);
        record->mover.rollback();
    }
    // The registry entries go oldest first: the operations rely on this
    // order. A folder that one package made may hold a later one's files:
    // folders go at the end.
    QStringList createdFolders;
    for (InstalledRecord& record : installedRecords) {
        qCDebug(installLog) << "Rolling package" << record.packageName << "back...";
        createdFolders += record.createdFolders;
        const std::vector<int> ids = registry->findPackageIds(record.packageName, registry::PackageFilter::Installed);
        if (ids.size() == 1)
            unregister(record.packageName, ids.front());
        else
            qCCritical(installLog) << "Registry entries count for package" << record.packageName << "is not valid.";
    }
    installedRecords.clear();
    removeCreatedFolders(deepestFirst(createdFolders));
    QMetaObject::invokeMethod(this, &InstallStep::rolledBack, Qt::QueuedConnection);
}

} // namespace zentor::step
