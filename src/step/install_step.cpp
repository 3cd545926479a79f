#include "step/install_step.h"

#include "package/package_file.h"
#include "platform/stop_point.h"
#include "step/change_undo.h"
#include "step/failure_reason.h"
#include "step/install_logging.h"
#include "step/new_program_check.h"
#include "step/step_fatal.h"
#include "types/package_enums.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace zentor::step {

Q_LOGGING_CATEGORY(installLog, "zentor.step.install", QtInfoMsg)

InstallStep::InstallStep(const QString& installDir, registry::PackageRegistry* registry)
    : installDir(installDir), registry(registry), movedAside(movedAsideFolderOf(installDir), installDir)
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
        failPackage(name, unreadablePackage(request, openError->message));
        return;
    }
    // Only the meta files: the data files were verified and extracted
    // before, and reading them again would cost a second inflate.
    const auto payload = package.readPayload(PackageFile::PayloadFiles::MetaOnly);
    if (!payload) {
        failPackage(name, unreadablePackage(request, payload.error().message));
        return;
    }
    // A file that holds another package is refused before a run touches the
    // installation (in the prepare stage, or before a continued run's first
    // stage). It is held to the plan here again, at the cost of a comparison,
    // since what this step registers is what the file says, and the file may
    // have changed since.
    if (const std::optional<QString> mismatch = pkgverify::plannedPackageMismatch(
            request.packageFilePath, request.packageName, request.planned, payload->properties)) {
        qCInfo(installLog).noquote() << *mismatch;
        failPackage(name, withoutFullStop(*mismatch));
        return;
    }

    const std::optional<QVector<DataDirectory>> listing = collectDataListing(request);
    if (!listing)
        qCDebug(installLog) << "Failed to collect file listing.";
    const QVector<DataDirectory> directories = listing.value_or(QVector<DataDirectory>{});
    std::optional<PackageLayout> layout = checkPackageLayout(request, directories, payload->symlinks);
    // A link on the way is named before anything is judged by where links lead.
    if (layout) {
        if (const std::optional<QString> throughALink = placedThroughALink(directories, *layout)) {
            qCInfo(installLog).noquote() << *throughALink;
            failPackage(name, *throughALink);
            return;
        }
    }
    if (!layout || !landsInside(directories, *layout)) {
        failPackage(name, QStringLiteral("its files or links would land outside the folders it may change"));
        return;
    }
    if (!matchesPayload(request, directories, *payload)) {
        failPackage(name, QStringLiteral("the unpacked files in \"%1\" are not those of its package file")
                              .arg(QDir::toNativeSeparators(request.unpackedDir.absolutePath())));
        return;
    }
    layout->replacedLinks = linksToReplace.value(name);
    // A place taken by something else fails the package before anything moves.
    if (const std::optional<Conflict> taken = occupiedLinkPlace(*layout)) {
        qCCritical(installLog) << "Failed to create symlink. File already exists at" << taken->absolutePath;
        failPackage(name, conflictReason(*taken));
        return;
    }

    // The package's failure tells these reasons to the user; the log keeps
    // them at the info level, which standard error beside the front end
    // does not repeat.
    if (const std::optional<QString> noRoom = lackOfRoom(request, directories, *layout)) {
        qCInfo(installLog).noquote() << *noRoom;
        failPackage(name, *noRoom);
        return;
    }

    if (const std::optional<QString> notBrought = bringOver(request, directories, *layout)) {
        qCInfo(installLog).noquote() << *notBrought;
        failPackage(name, *notBrought);
        return;
    }

    // Undoing the package takes away the folders it made, as they were.
    const ChangeRecord change = plannedChange(directories, *layout);
    const std::expected<int, QString> entry = journal.get().record(name, change);
    if (!entry) {
        failPackage(name,
            QStringLiteral("the installation journal could not be written (%1)").arg(withoutFullStop(entry.error())));
        return;
    }

    DataFilesResult data = installDataFiles(directories, *layout);
    // What went back leaves the journal; what could not stays for the next run.
    const auto undoFilesAndLinks = [&] {
        PlaceRoots roots = placeRoots();
        for (const QString& failure : undoLinks(change, roots))
            qCWarning(installLog) << "Failed to undo the links:" << failure;
        const bool back = data.mover.rollback();
        removeMadeFolders(change.foldersMade, roots);
        if (back)
            journal.get().drop(name, *entry);
    };
    // A link put on the way since the check stops the walk there: it is
    // named as the check names one.
    std::optional<QString> failure;
    if (!data.ok)
        failure = data.conflict ? conflictReason(*data.conflict)
                                : placedThroughALink(directories, *layout).value_or(data.failure);
    else
        failure = programFailure(name, *layout);
    const SymlinksResult links = failure ? SymlinksResult{} : createSymlinks(*layout);
    if (!failure && !links.ok)
        failure = placedThroughALink(directories, *layout).value_or(links.failure);
    if (failure) {
        undoFilesAndLinks();
        failPackage(name, *failure);
        return;
    }
    for (const QString& failure : syncTouchedFolders(change))
        qCWarning(installLog) << "Failed to bring the moves to disk:" << failure;
    platform::stopPoint("before-commit");

    const std::optional<int> replaced = journal.get().replacedPackage(name);
    if (actionsToFollow)
        journal.get().setPendingInstallActions(name, *actionsToFollow);
    const std::expected<int, QString> packageId =
        commitPackage(name, installedPackageRecord(name, *payload, data.files, links.links), payload->actions, replaced);
    if (!packageId) {
        undoFilesAndLinks();
        failPackage(
            name, QStringLiteral("the registry could not record it (%1)").arg(withoutFullStop(packageId.error())));
        return;
    }
    installedRecords.push_back({.mover = std::move(data.mover),
                                .packageName = name,
                                .change = change,
                                .packageId = *packageId,
                                .replacedVersion = replaced.has_value()});
    finishPackage(name, std::nullopt);
}

std::expected<int, QString> InstallStep::commitPackage(const QString& name, const registry::InstalledPackage& record,
                                                       const std::vector<types::Action>& actions,
                                                       std::optional<int> replaced)
{
    int packageId = 0;
    const std::expected<void, QString> committed =
        journal.get().commit(name, [&](const dovrel4::util::TransactionGuard& transaction)
                                       -> std::expected<void, QString> {
            if (replaced) {
                if (const std::optional<registry::err::Error> failure =
                        registry->deletePackage(*replaced, transaction)) {
                    qCWarning(installLog) << "Failed to unregister the version that" << name
                                          << "replaces:" << failure->message;
                    return std::unexpected(failure->message);
                }
            }
            const std::expected<int, registry::err::Error> id = registry->registerInstalledPackage(record, transaction);
            if (!id) {
                qCWarning(installLog) << "Package registration failed:" << id.error().message;
                return std::unexpected(id.error().message);
            }
            // A package whose actions are not all recorded could never have
            // them undone or checked: it does not count as installed.
            if (!recordActions(*id, actions))
                return std::unexpected(QStringLiteral("its actions could not be recorded"));
            packageId = *id;
            return {};
        });
    if (!committed)
        return std::unexpected(committed.error());
    return packageId;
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

std::optional<QString> InstallStep::programFailure(const QString& name, const PackageLayout& layout) const
{
    const auto required = programsToStart.constFind(name);
    if (required == programsToStart.cend())
        return std::nullopt;
    const QString program = throughNewLinks(*required, layout);
    const std::optional<QString> why = whyNewProgramCannotTakeOver(*registry, installDir, program);
    if (!why)
        return std::nullopt;
    qCInfo(installLog).noquote() << "The program" << program << "cannot take over:" << *why;
    return QStringLiteral("the new program \"%1\" cannot take over: %2")
        .arg(QDir::toNativeSeparators(program), *why);
}

QString InstallStep::unreadablePackage(const InstallRequest& request, const QString& why)
{
    return QStringLiteral("its package file \"%1\" cannot be read (%2)")
        .arg(QDir::toNativeSeparators(request.packageFilePath), withoutFullStop(why));
}

void InstallStep::failPackage(const QString& name, const QString& reason)
{
    lastFailure = reason;
    finishPackage(name, InstallFailed);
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

PlaceRoots InstallStep::placeRoots() const
{
    return PlaceRoots(installDir, installLog());
}

void InstallStep::setJournal(InstallationJournal* journal)
{
    this->journal.share(journal);
}

} // namespace zentor::step
