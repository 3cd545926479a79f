/*
 * Turns a place, a root and a path below it, into an open folder and the entry's name in it, so
 * that *at calls act in the folder that was walked to. openPlace splits off the last step as the
 * name, makes a missing root first when asked, and opens the remaining steps through
 * openFolderBelow. removeEmptyFolder builds on openPlace, while foldersOnTheWay walks the steps
 * itself to report each folder's rights.
 */
#include "platform/walked_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

#include <unistd.h>

namespace zentor::platform {

QString PlaceBelow::path() const
{
    return QDir::cleanPath(root + QLatin1Char('/') + subPath);
}

OpenPlace::OpenPlace(FileDescriptor folder, QByteArray name) : folder(std::move(folder)), name(std::move(name)) {}

EntryAt OpenPlace::entry() const
{
    return EntryAt{folder.get(), name};
}

namespace {

// Makes the root with every folder missing above it, as its own path leads,
// the outermost first, each as newFolders says. The failure names the folder
// that could not be made.
std::expected<void, WalkFailure> makeRoot(const QString& root, NewFolders newFolders)
{
    QStringList missing;
    // Climbs from the root until a folder exists: for "/a/b/c" with only "/a" there, missing ends
    // as ["/a/b", "/a/b/c"]. The filesystem root, its own parent, stops the climb.
    for (QString folder = QDir::cleanPath(root); !QFileInfo(folder).isDir(); folder = QFileInfo(folder).path()) {
        if (QFileInfo(folder).path() == folder)
            break;
        missing.prepend(folder);
    }
    for (const QString& folder : std::as_const(missing)) {
        // EEXIST counts as made, so a folder that appeared between the check and mkdir does not
        // fail the call.
        if (::mkdir(QFile::encodeName(folder).constData(), folderCreationMode(newFolders)) != 0 && errno != EEXIST)
            return std::unexpected(WalkFailure{folder, errno});
    }
    return {};
}

FolderRights rightsOf(const struct stat& status)
{
    // Only the permission bits, 07777, without the file-type bits of st_mode.
    return {.mode = status.st_mode & 07777, .owner = status.st_uid, .group = status.st_gid};
}

} // namespace

std::expected<OpenPlace, WalkFailure> openPlace(const PlaceBelow& place, bool makeFolders)
{
    std::expected<PathSteps, WalkFailure> steps = stepsBelow(place.root, place.subPath);
    if (!steps)
        return std::unexpected(steps.error());
    // With no steps there is no entry name to split off, so the place is refused with EINVAL.
    if (steps->isEmpty())
        return std::unexpected(WalkFailure{place.path(), EINVAL});
    const QByteArray name = steps->takeLast();
    // The root is the caller's, made as its path leads.
    if (makeFolders) {
        if (const std::expected<void, WalkFailure> made = makeRoot(place.root, place.newFolders); !made)
            return std::unexpected(made.error());
    }
    std::expected<FileDescriptor, WalkFailure> folder =
        openFolderBelow(place.root, *steps, makeFolders, place.newFolders, place.former);
    if (!folder)
        return std::unexpected(folder.error());
    return OpenPlace(std::move(*folder), name);
}

QList<FolderOnTheWay> foldersOnTheWay(const PlaceBelow& place)
{
    std::expected<PathSteps, WalkFailure> steps = stepsBelow(place.root, place.subPath);
    if (!steps || steps->isEmpty())
        return {};
    // The last step is the entry, not a folder on the way.
    steps->removeLast();
    // Only the root is opened here, with no steps and nothing made.
    std::expected<FileDescriptor, WalkFailure> folder = openFolderBelow(place.root, {});
    if (!folder)
        return {};
    QList<FolderOnTheWay> found;
    QString subPath;
    for (const QByteArray& name : std::as_const(*steps)) {
        // Looked at, not read: a folder that its owner keeps closed has rights too.
        FileDescriptor next(::openat(folder->get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!next.isOpen() || ::fstat(next.get(), &status) != 0)
            break;
        // Steps "a" then "b" give subPaths "a" then "a/b".
        subPath = subPath.isEmpty() ? QFile::decodeName(name) : subPath + QLatin1Char('/') + QFile::decodeName(name);
        found.append({subPath, rightsOf(status)});
        *folder = std::move(next);
    }
    return found;
}

bool removeEmptyFolder(const PlaceBelow& folder)
{
    // Without makeFolders, a missing folder on the way fails the walk instead of being made.
    const std::expected<OpenPlace, WalkFailure> place = openPlace(folder, false);
    if (!place)
        return false;
    const EntryAt entry = place->entry();
    // AT_REMOVEDIR removes only an empty folder; a link or a file under that name, or a folder
    // with entries, fails and gives false.
    return ::unlinkat(entry.folder, entry.name.constData(), AT_REMOVEDIR) == 0;
}

} // namespace zentor::platform
