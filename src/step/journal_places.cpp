#include "step/journal_places.h"

#include "platform/path_on_disk.h"
#include "platform/path_steps.h"
#include "step/change_undo.h"
#include "step/moved_aside_places.h"
#include "types/installation_places.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace zentor::step {

JournalPlaces::JournalPlaces(const QString& installDir, const QString& tempDir, PlaceRoots& roots)
    : roots(roots),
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
    // The folder of a version of the program that a retirement removes.
    Retired,
    // Where a link that the record removed leads, as its target says: the
    // link is made again with it.
    LinkTarget,
};

struct NamedPlace {
    Named kind;
    // As the record names it: a target as stored.
    QString path;
    // For a target, the path of its link, from whose folder a relative one
    // leads; for a moved file, the folder its batch moves it from or to.
    QString folder = {};
    // For a moved file, its path below that folder.
    QString below = {};
};

// Every place that undoing the record gives the system, in the order in which
// they are judged.
std::vector<NamedPlace> placesNamed(const ChangeRecord& record)
{
    std::vector<NamedPlace> places;
    for (const MoveBatch& batch : record.moves) {
        for (const QString& path : batch.paths) {
            for (const QString& end : {batch.from, batch.to})
                places.push_back({Named::MovedFile, end + QLatin1Char('/') + path, end, path});
        }
    }
    for (const LinkRecord& link : record.linksMade + record.linksRemoved)
        places.push_back({Named::Entry, link.path});
    for (const LinkRecord& link : record.linksRemoved)
        places.push_back({Named::LinkTarget, link.target, link.path});
    for (const QString& folder : record.foldersMade)
        places.push_back({Named::Entry, folder});
    if (record.retirement)
        places.push_back({Named::Retired, record.retirement->folder});
    return places;
}

// Where a target leads from the folder of its link, that folder on disk and
// reached without a link (as undoing makes the link). The ".." that begin a
// relative target climb that folder's own path, which a link put in its
// place by now does not change; the rest is for the system to follow.
QString targetFrom(const QString& linkFolder, const QString& target)
{
    if (QDir::isAbsolutePath(target))
        return target;
    QString base = linkFolder;
    const QStringList steps = target.split(QLatin1Char('/'));
    qsizetype step = 0;
    for (; step < steps.size(); ++step) {
        if (steps[step] == QLatin1String(".."))
            base = QDir::cleanPath(base + QLatin1String("/.."));
        else if (!steps[step].isEmpty() && steps[step] != QLatin1String("."))
            break;
    }
    const QString rest = steps.mid(step).join(QLatin1Char('/'));
    return rest.isEmpty() ? base : base + QLatin1Char('/') + rest;
}

} // namespace

std::optional<PlaceOutside> JournalPlaces::placeOutside(const ChangeRecord& record)
{
    for (const NamedPlace& place : placesNamed(record)) {
        switch (place.kind) {
        // Undoing moves nothing into or out of a folder that is gone (see
        // undoChangeAsFarAsItGoes): only the other end counts.
        case Named::MovedFile:
            if (!holdsBelow(place.folder, place.below) && !isGoneFolder(place.folder))
                return PlaceOutside{place.path, temporaryFolderAbove(place.path)};
            break;
        case Named::Entry:
        case Named::Retired: {
            // Undoing makes and removes no link or folder there.
            if (place.kind == Named::Entry && isInAGoneFolder(place.path, roots))
                break;
            const std::optional<platform::PlaceBelow> placed = roots.placeOf(place.path);
            if (!placed || !holdsBelow(placed->root, placed->subPath))
                return PlaceOutside{place.path};
            break;
        }
        // A link made again leads where its target says, from the folder it
        // is made in: only within.
        case Named::LinkTarget: {
            if (isInAGoneFolder(place.folder, roots))
                break;
            const std::optional<platform::PlaceBelow> link = roots.placeOf(place.folder);
            if (!link)
                return PlaceOutside{place.path};
            const QString linkFolder =
                QFileInfo(QDir::cleanPath(folderOnDisk(link->root) + QLatin1Char('/') + link->subPath)).path();
            if (!holdsTarget(targetFrom(linkFolder, place.path)))
                return PlaceOutside{place.path};
            break;
        }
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

bool JournalPlaces::holdsBelow(const QString& folder, const QString& path)
{
    const QString below = QDir::cleanPath(path);
    if (below.isEmpty() || below == QLatin1String(".") || below == QLatin1String("..") ||
        below.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(below))
        return false;
    return liesWithin(QDir::cleanPath(folderOnDisk(folder) + QLatin1Char('/') + below));
}

QString JournalPlaces::folderOnDisk(const QString& folder)
{
    auto onDisk = folders.constFind(folder);
    if (onDisk == folders.constEnd())
        onDisk = folders.insert(folder, platform::pathOnDisk(folder));
    return *onDisk;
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
    const QStringList& others = roots.onDisk();
    return std::any_of(others.cbegin(), others.cend(), [&onDisk](const QString& root) {
        return onDisk != root && platform::isSameOrBelow(onDisk, root);
    });
}

} // namespace zentor::step
