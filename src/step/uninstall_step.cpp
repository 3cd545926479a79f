#include "step/uninstall_step.h"

#include "platform/entry_at.h"
#include "platform/file_identity.h"
#include "platform/stop_point.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "step/change_undo.h"
#include "step/directory_roots.h"
#include "step/failure_reason.h"
#include "step/file_mover.h"
#include "step/moved_aside_places.h"
#include "step/place_check.h"
#include "step/uninstall_logging.h"
#include "types/package_enums.h"
#include "util/removed_links.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace zentor::step {

Q_LOGGING_CATEGORY(uninstallLog, "zentor.step.uninst", QtInfoMsg)

namespace {

// Why a file could not be moved aside: the folder on the way to where it goes
// that the walk refused and why (another user's, which could then read it),
// or else the system's reason.
QString whyNotMovedAside(const Place& staged, int code)
{
    const std::expected<platform::OpenPlace, platform::WalkFailure> reached = platform::openPlace(staged, true);
    if (reached || reached.error().why.isEmpty())
        return platform::systemErrorText(code);
    return QStringLiteral("\"%1\" %2").arg(QDir::toNativeSeparators(reached.error().path), reached.error().why);
}

// A folder where the package had a file is not the package's: someone made
// it there, and what it holds is theirs. Taken aside, it would go with the
// run's undo data.
bool folderStandsAt(const Place& file)
{
    const std::expected<platform::OpenPlace, platform::WalkFailure> reached = platform::openPlace(file, false);
    return reached && platform::isFolder(reached->entry());
}

} // namespace

UninstallStep::UninstallStep(const QString& installDir, registry::PackageRegistry* registry)
    : installDir(installDir), registry(registry)
{
    registerNameMetaTypes();
}

UninstallStep::~UninstallStep() = default;

void UninstallStep::setUpgrade(bool upgrade)
{
    this->upgrade = upgrade;
}

void UninstallStep::setUninstalledDir(const QString& uninstalledDir)
{
    this->uninstalledDir = uninstalledDir;
}

void UninstallStep::setReplacedPackages(const QVector<PackageName>& names)
{
    replacedPackages = names;
}

void UninstallStep::setJournal(InstallationJournal* journal)
{
    this->journal.share(journal);
}

bool UninstallStep::isWorking() const
{
    return working;
}

void UninstallStep::uninstall(const QVector<PackageName>& names)
{
    pending += names;
    processNext();
}

void UninstallStep::processNext()
{
    // After an upgrade's abort the rollback's rolledBack is the last word:
    // a finished now would send the operation on into the install stage.
    if (aborted && upgrade)
        return;
    if (pending.isEmpty()) {
        working = false;
        emit finished();
        return;
    }
    uninstallPackage(pending.takeFirst());
}

void UninstallStep::reportDbError(const QString& name, const QString& reason)
{
    lastFailure = reason;
    emit error(PackageName(name), DbError);
    if (!upgrade)
        emit finished();
}

void UninstallStep::uninstallPackage(const QString& name)
{
    const std::vector<int> ids = registry->findPackageIds(name, registry::PackageFilter::Installed);
    if (ids.size() != 1) {
        reportDbError(name, ids.empty() ? QStringLiteral("the registry does not hold it as installed")
                                        : QStringLiteral("the registry holds it as installed %1 times").arg(ids.size()));
        return;
    }
    const int packageId = ids.front();
    const std::optional<registry::InstalledPackage> record = registry->loadInstalledPackage(packageId);
    if (!record) {
        reportDbError(name, QStringLiteral("its record cannot be read from the registry"));
        return;
    }

    // Deleting the record drops the action rows with it: an upgrade keeps
    // them, so that a package put back has its actions to undo and check again.
    std::optional<registry::PackageActionRows> actionRows;
    if (upgrade) {
        actionRows = registry::PackageActionRows::read(*registry, packageId);
        if (!actionRows) {
            reportDbError(name, QStringLiteral("its actions cannot be read from the registry"));
            return;
        }
    }
    const RemovalPlan plan = planRemoval(record->files);
    const std::expected<int, QString> entry = journal.get().record(name, plan.change);
    if (!entry) {
        qCWarning(uninstallLog) << "Not removing" << name << ": the installation journal could not be written.";
        reportDbError(name, QStringLiteral("the installation journal could not be written (%1)")
                                .arg(withoutFullStop(entry.error())));
        return;
    }
    const std::expected<Leftovers, QString> movedOut = moveFilesOut(plan);
    if (!movedOut) {
        qCWarning(uninstallLog) << "Failed to move" << name << "package contents.";
        undoRemoval(name, plan.change, *entry);
        lastFailure = movedOut.error();
        emit error(PackageName(name), RemovalError);
        return;
    }
    for (const QString& failure : syncTouchedFolders(plan.change))
        qCWarning(uninstallLog) << "Failed to bring the moves to disk:" << failure;
    platform::stopPoint("before-commit");

    const bool replaced = upgrade && replacedPackages.contains(PackageName(name));
    if (replaced) {
        journal.get().setReplacedPackage(name, packageId);
    } else if (const std::expected<void, QString> unregistered = unregister(name, packageId, movedOut->left);
               !unregistered) {
        // A package that stays registered keeps its files.
        undoRemoval(name, plan.change, *entry);
        reportDbError(name, QStringLiteral("the registry could not unregister it (%1)")
                                .arg(withoutFullStop(unregistered.error())));
        return;
    }
    if (upgrade) {
        // Undone, the run puts it back: what the run installs is undone with it.
        journal.get().expectPutBack();
        removedPackages.push_back({.package = *record,
                                   .packageName = name,
                                   .actionRows = std::move(*actionRows),
                                   .packageId = packageId,
                                   .replaced = replaced,
                                   .change = plan.change,
                                   .entry = *entry});
    }
    lastLeftovers = *movedOut;
    emit uninstalled(PackageName(name));
    QMetaObject::invokeMethod(this, [this] { processNext(); }, Qt::QueuedConnection);
}

void UninstallStep::undoRemoval(const QString& name, const ChangeRecord& change, int entry)
{
    PlaceRoots roots(installDir, uninstallLog());
    const QStringList failures = undoChange(change, roots);
    for (const QString& failure : failures)
        qCWarning(uninstallLog) << "Failed to put back the files of" << name << ":" << failure;
    if (failures.isEmpty())
        journal.get().drop(name, entry);
}

std::expected<void, QString> UninstallStep::unregister(const QString& name, int packageId,
                                                      const QVector<LeftFile>& left)
{
    std::vector<registry::LeftFileEntry> records;
    for (const LeftFile& file : left) {
        records.push_back(file.record);
        records.back().package_name = name;
    }
    return journal.get().commit(name, [&](const dovrel4::util::TransactionGuard& transaction)
                                          -> std::expected<void, QString> {
        if (const std::optional<registry::err::Error> failure = registry->deletePackage(packageId, transaction)) {
            qCWarning(uninstallLog) << "Failed to unregister" << name << ":" << failure->message;
            return std::unexpected(failure->message);
        }
        // The next install that meets such a file says whose it was.
        if (const std::optional<registry::err::Error> failure = registry->addLeftFiles(records, transaction)) {
            qCWarning(uninstallLog) << "Failed to record what" << name << "left in place:" << failure->message;
            return std::unexpected(failure->message);
        }
        return {};
    });
}

UninstallStep::RemovalPlan UninstallStep::planRemoval(const std::vector<registry::InstalledFile>& files)
{
    RemovalPlan plan;
    MovedAsidePlaces aside(QDir(uninstalledDir).absolutePath(), installDir);
    DirectoryRoots roots(installDir, uninstallLog(), winsim::FolderLookUp::MakeMissing);
    PlaceCheck places(installDir, uninstallLog());
    LinksOnTheWay walks;
    QHash<QString, qsizetype> batchOfKey;
    for (const registry::InstalledFile& file : files) {
        const QString key = types::directoryKeyToString(file.rootDirectoryKey);
        const std::optional<QDir> root = roots.of(key);
        // A file whose root cannot be found is one that cannot be moved; nor
        // is one that links lead out of its root: that is someone else's.
        const QString path = root ? QDir::cleanPath(root->absoluteFilePath(file.subpath)) : file.subpath;
        // Taken from where it lies, as an earlier version may have put it
        // through a link, and reached without following one.
        const std::expected<Place, Unreached> onDisk =
            root ? placeTakenFrom(*root, file.rootDirectoryKey, file.subpath, places, walks)
                 : std::unexpected(Unreached{.cause = QStringLiteral(
                                                 "the folder it lies in cannot be found, so it was not looked for")});
        const auto planned = [&](std::optional<Place> place, std::optional<Place> staged) {
            plan.files.push_back({.path = path,
                                  .key = file.rootDirectoryKey,
                                  .subpath = file.subpath,
                                  .place = std::move(place),
                                  .unreached = onDisk ? Unreached{} : onDisk.error(),
                                  .staged = std::move(staged)});
        };
        if (!onDisk) {
            planned(std::nullopt, std::nullopt);
            continue;
        }
        const QFileInfo info(onDisk->path());
        plan.directories.insert({onDisk->root, QFileInfo(onDisk->subPath).path()});
        recordFolderRights(*onDisk, plan);
        if (file.isLink && info.isDir()) {
            // The link goes, never what it points to; its stored target is
            // kept as written, so that putting it back restores it as it was,
            // where it lies: undoing walks there without following a link.
            if (const std::expected<QString, int> target = platform::readSymbolicLink(onDisk->path()))
                plan.change.linksRemoved.append({onDisk->path(), *target});
            planned(*onDisk, std::nullopt);
            continue;
        }
        // Aside on the file system it lies on.
        const QString staging = aside.folderFor(root->absolutePath());
        auto batch = batchOfKey.find(key);
        if (batch == batchOfKey.end()) {
            batch = batchOfKey.insert(key, plan.change.moves.size());
            plan.change.moves.append({root->absolutePath(), staging + QLatin1Char('/') + key, {}});
        }
        plan.change.moves[*batch].paths.append(onDisk->subPath);
        planned(*onDisk, Place{staging, key + QLatin1Char('/') + onDisk->subPath, platform::NewFolders::OwnerOnly});
    }
    return plan;
}

void UninstallStep::recordFolderRights(const Place& file, RemovalPlan& plan)
{
    // The folders it leaves empty go (removeEmptyDirs): undoing the removal
    // makes them again with the rights they have now. A folder seen comes
    // with every folder above it.
    const QString folderOfFile = QFileInfo(file.subPath).path();
    if (folderOfFile == QLatin1String(".") ||
        plan.foldersSeen.contains(QDir::cleanPath(file.root + QLatin1Char('/') + folderOfFile)))
        return;
    for (const platform::FolderOnTheWay& folder : platform::foldersOnTheWay(file)) {
        const QString path = QDir::cleanPath(file.root + QLatin1Char('/') + folder.subPath);
        if (!plan.foldersSeen.contains(path)) {
            plan.foldersSeen.insert(path);
            plan.change.foldersRemoved.append({path, folder.rights});
        }
    }
}

std::expected<Place, UninstallStep::Unreached> UninstallStep::placeTakenFrom(const QDir& root, types::DirectoryKey key,
                                                                              const QString& subpath,
                                                                              PlaceCheck& places,
                                                                              LinksOnTheWay& walks) const
{
    const Unreached outside{.cause = QStringLiteral("its place on disk lies outside the folders a package may change"),
                            .passedBy = true};
    const auto notWalked = [](const QString& why) {
        return std::unexpected(Unreached{.cause = QStringLiteral("the way to it cannot be walked: ") + why});
    };
    // Each link met takes its part of the way; a chain ends within as many
    // links as a path may pass.
    constexpr int mostLinks = 40;
    QString way = QDir::cleanPath(subpath);
    for (int followed = 0; followed <= mostLinks; ++followed) {
        const LinksOnTheWay::Answer link = walks.linkAbove(root, way);
        if (!link)
            return notWalked(link.error());
        if (!*link) {
            if (std::optional<Place> place = places.placeOnDisk(root.absolutePath(), root.absoluteFilePath(way)))
                return *place;
            return std::unexpected(outside);
        }
        const QString shownLink = QDir::toNativeSeparators((*link)->absolutePath);
        if (registry->findFileOwnerIds(key, (*link)->subpath).empty()) {
            qCWarning(uninstallLog).noquote() << "Not following the link" << (*link)->absolutePath << "on the way to"
                                              << root.absoluteFilePath(subpath) << ": no installed package holds it.";
            return std::unexpected(Unreached{
                .cause = QStringLiteral("the way to it leads through the link \"%1\", which belongs to no installed "
                                        "package")
                             .arg(shownLink),
                .passedBy = true});
        }
        const std::expected<QString, int> target = platform::readSymbolicLink((*link)->absolutePath);
        if (!target)
            return notWalked(QStringLiteral("the link \"%1\" cannot be read (%2)")
                                 .arg(shownLink, platform::systemErrorText(target.error())));
        const QString linkFolder = QFileInfo((*link)->subpath).path();
        way = QDir::cleanPath(root.relativeFilePath(QDir(root.absoluteFilePath(linkFolder)).absoluteFilePath(*target)) +
                              way.mid((*link)->subpath.size()));
        if (QDir::isAbsolutePath(way) || way == QLatin1String("..") || way.startsWith(QLatin1String("../")))
            return std::unexpected(outside);
    }
    return std::unexpected(
        Unreached{.cause = QStringLiteral("the way to it passes more links than a path may"), .passedBy = true});
}

std::expected<UninstallStep::Leftovers, QString> UninstallStep::moveFilesOut(const RemovalPlan& plan)
{
    FileMover mover(FileMover::Real);
    Leftovers leftovers;
    // Unless the system shows it gone: a folder on the way that may not be
    // searched hides a file, it does not take it away.
    const auto staysIfThere = [&](const QString& path, const PlannedRemoval& file, const QString& cause) {
        if (platform::occupancy(platform::entryAtPath(path)).value_or(true))
            leftovers.left.append(leftFile(path, file, cause));
    };
    for (const PlannedRemoval& file : plan.files) {
        if (file.place && !file.staged) {
            qCDebug(uninstallLog) << "Removing link dir" << file.path;
            if (const std::expected<QString, int> removed = util::removeSymbolicLink(*file.place); !removed) {
                qCWarning(uninstallLog) << "Failed to remove" << file.path << ":"
                                        << qUtf8Printable(platform::systemErrorText(removed.error()));
                // A folder put in the link's place is not the package's: its
                // link is gone already.
                const std::expected<QString, int> standing = platform::readSymbolicLink(file.place->path());
                if (standing || standing.error() != EINVAL)
                    staysIfThere(file.place->path(), file, platform::systemErrorText(removed.error()));
            }
            continue;
        }
        QString cause = file.unreached.cause;
        if (file.place && folderStandsAt(*file.place)) {
            cause = QStringLiteral("a folder stands there in place of the package's file, and is not the package's");
        } else if (file.place) {
            qCDebug(uninstallLog) << "Moving" << file.path << "to" << file.staged->path();
            const MoveResult moved = mover.move(*file.place, *file.staged, true);
            if (moved)
                continue;
            cause = whyNotMovedAside(*file.staged, moved.error());
        }
        qCWarning(uninstallLog) << "Failed to move" << file.path << ":" << qUtf8Printable(cause);
        if (upgrade)
            return std::unexpected(
                QStringLiteral("\"%1\" could not be moved out: %2").arg(QDir::toNativeSeparators(file.path), cause));
        if (file.unreached.passedBy)
            leftovers.passed.append({.path = file.path, .cause = cause});
        else if (!QDir::isAbsolutePath(file.path))
            leftovers.left.append(
                leftFile(types::directoryKeyToString(file.key) + QLatin1Char('/') + file.subpath, file, cause));
        else
            staysIfThere(file.place ? file.place->path() : file.path, file, cause);
    }
    removeEmptyDirs(plan.directories);
    return leftovers;
}

UninstallStep::LeftFile UninstallStep::leftFile(const QString& path, const PlannedRemoval& file, const QString& cause)
{
    // A path without its root's folder names no place on disk.
    const std::optional<platform::FileIdentity> identity =
        QDir::isAbsolutePath(path) ? platform::fileIdentity(path) : std::nullopt;
    return {.path = path,
            .record = {.package_name = {},
                       .root_directory_key = types::directoryKeyToString(file.key),
                       .subpath = file.subpath,
                       .cause = cause,
                       .file_identity = identity ? std::optional(platform::toText(*identity)) : std::nullopt}};
}

void UninstallStep::removeEmptyDirs(const QSet<QPair<QString, QString>>& directories)
{
    // Deepest first within a root: a folder sorts after every folder whose
    // path is a prefix of its own.
    QList<QPair<QString, QString>> ordered = directories.values();
    std::sort(ordered.begin(), ordered.end(), std::greater<>());
    QSet<QPair<QString, QString>> removed;
    for (QPair<QString, QString> current : std::as_const(ordered)) {
        // Only an empty folder, reached without following a link on the
        // way, never a link to one; never the root itself (".", which no
        // walk names).
        while (!removed.contains(current) && platform::removeEmptyFolder(Place{current.first, current.second})) {
            removed.insert(current);
            current.second = QFileInfo(current.second).path();
        }
    }
}

} // namespace zentor::step
