#include "step/journal_places.h"

#include "platform/path_on_disk.h"
#include "platform/path_steps.h"
#include "step/change_undo.h"
#include "step/directory_roots.h"
#include "step/moved_aside_places.h"
#include "types/installation_places.h"
#include "types/package_enums.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace zentor::step {

JournalPlaces::JournalPlaces(const QString& installDir, const QString& tempDir, const QLoggingCategory& category)
    : installDir(installDir),
      category(category),
      installation(platform::pathOnDisk(installDir)),
      temporary(platform::pathOnDisk(tempDir)),
      movedAside(platform::pathOnDisk(movedAsideFolderOf(installDir)))
{
}

namespace {

// What kind of place a record names.
enum class Named {
    // A file that moves, at either end of its move.
    MovedFile,
    // A link that the record makes or removes, or a folder that it makes.
    Entry,
    // Where a link that the record removed leads, as its target says: the
    // link is made again with it.
    LinkTarget,
};

struct NamedPlace {
    Named kind;
    // As the record names it: a target as stored.
    QString path;
    // For a target, the folder of its link, from which a relative one leads;
    // for a moved file, the folder its batch moves it from or to.
    QString folder = {};
};

// Every place that undoing the record gives the system, in the order in which
// they are judged.
std::vector<NamedPlace> placesNamed(const ChangeRecord& record)
{
    std::vector<NamedPlace> places;
    for (const MoveBatch& batch : record.moves) {
        for (const QString& path : batch.paths) {
            for (const QString& end : {batch.from, batch.to})
                places.push_back({Named::MovedFile, end + QLatin1Char('/') + path, end});
        }
    }
    for (const LinkRecord& link : record.linksMade + record.linksRemoved)
        places.push_back({Named::Entry, link.path});
    for (const LinkRecord& link : record.linksRemoved)
        places.push_back({Named::LinkTarget, link.target, QFileInfo(link.path).absolutePath()});
    for (const QString& folder : record.foldersMade)
        places.push_back({Named::Entry, folder});
    if (record.retirement)
        places.push_back({Named::Entry, record.retirement->folder});
    return places;
}

} // namespace

std::optional<PlaceOutside> JournalPlaces::placeOutside(const ChangeRecord& record)
{
    for (const NamedPlace& place : placesNamed(record)) {
        switch (place.kind) {
        // Undoing moves nothing into or out of a folder that is gone (see
        // undoChangeAsFarAsItGoes): only the other end counts.
        case Named::MovedFile:
            if (!holds(place.path) && !isGoneFolder(place.folder))
                return PlaceOutside{place.path, temporaryFolderAbove(place.path)};
            break;
        case Named::Entry:
            if (!holds(place.path))
                return PlaceOutside{place.path};
            break;
        // A link made again leads where its target says: only within.
        case Named::LinkTarget:
            if (!holdsTarget(QDir(place.folder).absoluteFilePath(place.path)))
                return PlaceOutside{place.path};
            break;
        }
    }
    return std::nullopt;
}

std::optional<QString> unplainName(const ChangeRecord& record)
{
    for (const NamedPlace& place : placesNamed(record)) {
        const bool plain = place.kind == Named::LinkTarget ? platform::isPlainLinkTarget(place.path)
                                                           : platform::isPlainAbsolutePath(place.path);
        if (!plain)
            return place.path;
    }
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
    if (!place.isAbsolute() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    auto folder = folders.constFind(place.path());
    if (folder == folders.constEnd())
        folder = folders.insert(place.path(), platform::pathOnDisk(place.path()));
    return liesWithin(QDir(*folder).filePath(name));
}

bool JournalPlaces::holdsTarget(const QString& path)
{
    return liesWithin(platform::pathOnDisk(path));
}

bool JournalPlaces::liesWithin(const QString& onDisk)
{
    if (platform::isSameOrBelow(onDisk, temporary) || platform::isSameOrBelow(onDisk, movedAside))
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
