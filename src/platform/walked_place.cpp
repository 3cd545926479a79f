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
    for (QString folder = QDir::cleanPath(root); !QFileInfo(folder).isDir(); folder = QFileInfo(folder).path()) {
        if (QFileInfo(folder).path() == folder)
            break;
        missing.prepend(folder);
    }
    for (const QString& folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), folderCreationMode(newFolders)) != 0 && errno != EEXIST)
            return std::unexpected(WalkFailure{folder, errno});
    }
    return {};
}

FolderRights rightsOf(const struct stat& status)
{
    return {.mode = status.st_mode & 07777, .owner = status.st_uid, .group = status.st_gid};
}

// Gives the folder just made the former rights: its group and owner first,
// then its mode, so that the folder is never more open than it was. The
// errno value when its mode cannot be set.
std::expected<void, int> giveRights(int folder, const FolderRights& rights)
{
    struct stat made {};
    if (::fstat(folder, &made) != 0)
        return std::unexpected(errno);
    mode_t mode = rights.mode;
    if (made.st_uid != rights.owner || made.st_gid != rights.group) {
        if (::fchown(folder, rights.owner, rights.group) != 0)
            (void)::fchown(folder, static_cast<uid_t>(-1), rights.group);
        if (::fstat(folder, &made) != 0)
            return std::unexpected(errno);
        if (made.st_gid != rights.group)
            mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    if (::fchmod(folder, mode) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace

std::expected<OpenPlace, WalkFailure> openPlace(const PlaceBelow& place, bool makeFolders)
{
    std::expected<PathSteps, WalkFailure> steps = stepsBelow(place.root, place.subPath);
    if (!steps)
        return std::unexpected(steps.error());
    if (steps->isEmpty())
        return std::unexpected(WalkFailure{place.path(), EINVAL});
    const QByteArray name = steps->takeLast();
    // The root is the caller's, made as its path leads.
    if (makeFolders) {
        if (const std::expected<void, WalkFailure> made = makeRoot(place.root, place.newFolders); !made)
            return std::unexpected(made.error());
    }
    std::expected<FileDescriptor, WalkFailure> folder =
        openFolderBelow(place.root, *steps, makeFolders, place.newFolders);
    if (!folder)
        return std::unexpected(folder.error());
    return OpenPlace(std::move(*folder), name);
}

QList<FolderOnTheWay> foldersOnTheWay(const PlaceBelow& place)
{
    std::expected<PathSteps, WalkFailure> steps = stepsBelow(place.root, place.subPath);
    if (!steps || steps->isEmpty())
        return {};
    steps->removeLast();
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
        subPath = subPath.isEmpty() ? QFile::decodeName(name) : subPath + QLatin1Char('/') + QFile::decodeName(name);
        found.append({subPath, rightsOf(status)});
        *folder = std::move(next);
    }
    return found;
}

std::expected<void, WalkFailure> remakeFolders(const PlaceBelow& place, const FormerRights& former)
{
    std::expected<PathSteps, WalkFailure> steps = stepsBelow(place.root, place.subPath);
    if (!steps)
        return std::unexpected(steps.error());
    if (steps->isEmpty())
        return {};
    steps->removeLast();
    std::expected<FileDescriptor, WalkFailure> folder = openFolderBelow(place.root, {});
    // A root that is gone holds nothing to make again.
    if (!folder)
        return folder.error().code == ENOENT ? std::expected<void, WalkFailure>() : std::unexpected(folder.error());
    QString subPath;
    for (const QByteArray& name : std::as_const(*steps)) {
        subPath = subPath.isEmpty() ? QFile::decodeName(name) : subPath + QLatin1Char('/') + QFile::decodeName(name);
        const QString path = QDir::cleanPath(place.root + QLatin1Char('/') + subPath);
        FileDescriptor next = openSubfolder(folder->get(), name);
        if (!next.isOpen() && errno == ENOENT) {
            const std::optional<FolderRights> rights = former(subPath);
            if (!rights)
                return {};
            // Made by someone else in between: it is theirs, as it stands.
            const bool made = ::mkdirat(folder->get(), name.constData(), S_IRWXU) == 0;
            if (!made && errno != EEXIST)
                return std::unexpected(WalkFailure{path, errno});
            next = openSubfolder(folder->get(), name);
            if (next.isOpen() && made) {
                if (const std::expected<void, int> given = giveRights(next.get(), *rights); !given)
                    return std::unexpected(WalkFailure{path, given.error()});
            }
        }
        if (!next.isOpen())
            return std::unexpected(WalkFailure{path, errno});
        *folder = std::move(next);
    }
    return {};
}

bool removeEmptyFolder(const PlaceBelow& folder)
{
    const std::expected<OpenPlace, WalkFailure> place = openPlace(folder, false);
    if (!place)
        return false;
    const EntryAt entry = place->entry();
    return ::unlinkat(entry.folder, entry.name.constData(), AT_REMOVEDIR) == 0;
}

} // namespace zentor::platform
