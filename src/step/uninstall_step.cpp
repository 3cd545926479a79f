#include "step/uninstall_step.h"

#include "step/directory_roots.h"
#include "step/place_check.h"
#include "types/package_enums.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <functional>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(uninstallLog, "zentor.step.uninst", QtInfoMsg)

// Whether the folder lies below the base: tidying never touches the base
// itself or anything above or beside it.
bool isBelow(const QString& directory, const QString& base)
{
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return directory.startsWith(prefix) && directory.size() > prefix.size();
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

void UninstallStep::reportDbError(const QString& name)
{
    emit error(PackageName(name), DbError);
    if (!upgrade)
        emit finished();
}

void UninstallStep::uninstallPackage(const QString& name)
{
    const std::vector<int> ids = registry->findPackageIds(name, registry::PackageFilter::Installed);
    if (ids.size() != 1) {
        reportDbError(name);
        return;
    }
    const int packageId = ids.front();
    const std::optional<registry::InstalledPackage> record = registry->loadInstalledPackage(packageId);
    if (!record) {
        reportDbError(name);
        return;
    }

    // Deleting the record drops the action rows with it: an upgrade keeps
    // them, so that a package put back has its actions to undo and check again.
    std::optional<registry::PackageActionRows> actionRows;
    if (upgrade) {
        actionRows = registry::PackageActionRows::read(*registry, packageId);
        if (!actionRows) {
            reportDbError(name);
            return;
        }
    }
    std::optional<MovedContents> moved = moveFilesOut(record->files);
    if (!moved) {
        qCWarning(uninstallLog) << "Failed to move" << name << "package contents.";
        emit error(PackageName(name), RemovalError);
        return;
    }
    // A package that stays registered keeps its files: the staging folder
    // goes with the clean-up.
    if (const std::optional<registry::err::Error> failure = registry->deletePackage(packageId)) {
        qCWarning(uninstallLog) << "Failed to unregister" << name << ":" << failure->message;
        moved->mover.rollback();
        moved->links.restore();
        reportDbError(name);
        return;
    }
    if (upgrade)
        removedPackages.push_back(
            {*record, std::move(moved->links), std::move(moved->mover), name, std::move(*actionRows)});
    emit uninstalled(PackageName(name));
    QMetaObject::invokeMethod(this, [this] { processNext(); }, Qt::QueuedConnection);
}

std::optional<UninstallStep::MovedContents> UninstallStep::moveFilesOut(const std::vector<registry::InstalledFile>& files)
{
    MovedContents moved{util::RemovedLinks(uninstallLog()), FileMover(FileMover::Real)};
    QSet<QPair<QString, QString>> directories;
    const QString staging = QDir(uninstalledDir).absolutePath();
    DirectoryRoots roots(installDir, uninstallLog());
    PlaceCheck places(installDir, uninstallLog());
    for (const registry::InstalledFile& file : files) {
        const QString key = types::directoryKeyToString(file.rootDirectoryKey);
        const std::optional<QDir> root = roots.of(key);
        // A file whose root cannot be found is one that cannot be moved; nor
        // is one that links lead out of its root: that is someone else's.
        const QString path = root ? QDir::cleanPath(root->absoluteFilePath(file.subpath)) : file.subpath;
        if (root && places.allows(root->absolutePath(), path)) {
            const QFileInfo info(path);
            directories.insert({root->absolutePath(), info.absolutePath()});
            if (file.isLink && info.isDir()) {
                // The link goes, never what it points to; its stored target is
                // kept as written, so that putting it back restores it as it was.
                qCDebug(uninstallLog) << "Removing link dir" << path;
                if (!moved.links.remove(path))
                    qCWarning(uninstallLog) << "Failed to remove" << path;
                continue;
            }
            const QString stagedPath = staging + QLatin1Char('/') + key + QLatin1Char('/') + file.subpath;
            qCDebug(uninstallLog) << "Moving" << path << "to" << stagedPath;
            if (moved.mover.move(path, stagedPath, true))
                continue;
        }
        qCWarning(uninstallLog) << "Failed to move" << path;
        if (upgrade) {
            moved.mover.rollback();
            moved.links.restore();
            return std::nullopt;
        }
    }
    removeEmptyDirs(directories);
    return moved;
}

void UninstallStep::removeEmptyDirs(const QSet<QPair<QString, QString>>& directories)
{
    // Deepest first within a base: a folder sorts after every folder whose
    // path is a prefix of its own.
    QList<QPair<QString, QString>> ordered = directories.values();
    std::sort(ordered.begin(), ordered.end(), std::greater<>());
    QSet<QString> removed;
    for (const QPair<QString, QString>& pair : std::as_const(ordered)) {
        const QString& base = pair.first;
        QString current = pair.second;
        if (removed.contains(current))
            continue;
        // rmdir takes only an empty folder, and never a link to one.
        while (isBelow(current, base) && QDir().rmdir(current)) {
            removed.insert(current);
            current = QFileInfo(current).absolutePath();
        }
    }
}

void UninstallStep::abort()
{
    if (aborted) {
        qCWarning(uninstallLog) << "Already aborted.";
        return;
    }
    qCDebug(uninstallLog) << "Aborting...";
    pending.clear();
    working = false;
    aborted = true;
    if (upgrade)
        rollback();
}

void UninstallStep::rollback()
{
    // Oldest first: the operations rely on this order.
    for (UninstalledRecord& record : removedPackages) {
        qCDebug(uninstallLog) << "Rolling back" << record.packageName << "uninstalled package...";
        record.mover.rollback();
        record.links.restore();
        // Registered anew, the package gets a new id; its action rows follow it.
        const auto packageId = registry->registerInstalledPackage(record.package);
        if (!packageId)
            qCCritical(uninstallLog) << "Failed to register" << record.packageName << "again:"
                                     << packageId.error().message;
        else if (!record.actionRows.write(*registry, *packageId))
            qCCritical(uninstallLog) << "Failed to restore the actions of" << record.packageName;
    }
    emit rolledBack();
}

} // namespace zentor::step
