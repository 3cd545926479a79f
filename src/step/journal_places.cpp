#include "step/journal_places.h"

#include "platform/path_on_disk.h"
#include "step/directory_roots.h"
#include "types/installation_places.h"
#include "types/package_enums.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace zentor::step {

JournalPlaces::JournalPlaces(const QString& installDir, const QString& tempDir, const QLoggingCategory& category)
    : installDir(installDir),
      category(category),
      installation(platform::pathOnDisk(installDir)),
      temporary(platform::pathOnDisk(tempDir))
{
}

std::optional<PlaceOutside> JournalPlaces::placeOutside(const ChangeRecord& record)
{
    for (const MoveBatch& batch : record.moves) {
        for (const QString& path : batch.paths) {
            for (const QString& end : {batch.from, batch.to}) {
                if (const QString file = end + QLatin1Char('/') + path; !holds(file))
                    return PlaceOutside{file, temporaryFolderAbove(file)};
            }
        }
    }
    for (const LinkRecord& link : record.linksMade + record.linksRemoved) {
        if (!holds(link.path))
            return PlaceOutside{link.path};
    }
    // A link made again leads where its target says: only within.
    for (const LinkRecord& link : record.linksRemoved) {
        const QString target = QDir(QFileInfo(link.path).absolutePath()).absoluteFilePath(link.target);
        if (!holdsTarget(target))
            return PlaceOutside{link.target};
    }
    for (const QString& folder : record.foldersMade) {
        if (!holds(folder))
            return PlaceOutside{folder};
    }
    if (record.retirement && !holds(record.retirement->folder))
        return PlaceOutside{record.retirement->folder};
    return std::nullopt;
}

bool isTemporaryFolderOfARun(const QString& folder)
{
    const QDir candidate(folder);
    return QFileInfo::exists(candidate.filePath(types::lockFileName())) &&
           !QFileInfo::exists(candidate.filePath(types::registryFileName()));
}

std::optional<QString> JournalPlaces::temporaryFolderAbove(const QString& path)
{
    QString folder = QDir::cleanPath(path);
    if (QDir::isRelativePath(folder))
        return std::nullopt;
    // Up to the root, which no run is given.
    for (QString above = QFileInfo(folder).path(); above != folder; above = QFileInfo(folder).path()) {
        folder = above;
        const QDir candidate(folder);
        if (!candidate.isRoot() && QFileInfo::exists(candidate.filePath(types::lockFileName())))
            return isTemporaryFolderOfARun(folder) ? std::optional(folder) : std::nullopt;
    }
    return std::nullopt;
}

bool JournalPlaces::holds(const QString& path)
{
    const QFileInfo place(path);
    const QString name = place.fileName();
    if (!place.isAbsolute() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        !isWholeName(path))
        return false;
    auto folder = folders.constFind(place.path());
    if (folder == folders.constEnd())
        folder = folders.insert(place.path(), platform::pathOnDisk(place.path()));
    return liesWithin(QDir(*folder).filePath(name));
}

bool JournalPlaces::holdsTarget(const QString& path)
{
    return isWholeName(path) && liesWithin(platform::pathOnDisk(path));
}

bool JournalPlaces::isWholeName(const QString& path)
{
    return !path.contains(QChar(0));
}

bool JournalPlaces::liesWithin(const QString& onDisk)
{
    if (platform::isSameOrBelow(onDisk, temporary))
        return true;
    if (platform::isSameOrBelow(onDisk, installation))
        return onDisk != installation &&
               !types::isReservedInstallationPath(QDir(installation).relativeFilePath(onDisk));
    const QStringList& roots = otherRoots();
    return std::any_of(roots.cbegin(), roots.cend(), [&onDisk](const QString& root) {
        return onDisk != root && platform::isSameOrBelow(onDisk, root);
    });
}

const QStringList& JournalPlaces::otherRoots()
{
    if (!others) {
        others.emplace();
        DirectoryRoots roots(installDir, category, winsim::FolderLookUp::AsFound);
        if (const std::optional<QDir> devices =
                roots.of(types::directoryKeyToString(types::DirectoryKey::WindowsDevicesMetadata)))
            others->append(platform::pathOnDisk(devices->absolutePath()));
    }
    return *others;
}

} // namespace zentor::step
