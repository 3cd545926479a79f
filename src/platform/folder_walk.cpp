#include "platform/folder_walk.h"

#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

QString WalkFailure::reason() const
{
    return why.isEmpty() ? systemErrorText(code) : why;
}

FileDescriptor openSubfolder(int parent, const QByteArray& name)
{
    return FileDescriptor(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::expected<PathSteps, WalkFailure> stepsBelow(const QString& root, const QString& subPath)
{
    const WalkFailure refused{QDir::cleanPath(root) + QLatin1Char('/') + withControlsEscaped(subPath), EINVAL};
    const QString cleaned = QDir::cleanPath(subPath);
    // A text whose bytes read back as another would walk to another place.
    if (QDir::isAbsolutePath(subPath) || !reachesTheSystemWhole(cleaned))
        return std::unexpected(refused);
    PathSteps steps;
    for (const QByteArray& step : QFile::encodeName(cleaned).split('/')) {
        if (step.isEmpty() || step == ".")
            continue;
        if (!isEntryName(step))
            return std::unexpected(refused);
        steps.append(step);
    }
    return steps;
}

namespace {

// The root of a walk, opened with the flags (a link in its own path
// followed), once the root and every step are judged.
std::expected<FileDescriptor, WalkFailure> openRoot(const QString& root, const PathSteps& steps, int flags)
{
    const QString path = QDir::cleanPath(root);
    const QByteArray rootName = QFile::encodeName(path);
    if (rootName.contains('\0') || !std::all_of(steps.cbegin(), steps.cend(), isEntryName))
        return std::unexpected(WalkFailure{withControlsEscaped(path), EINVAL});
    FileDescriptor folder(::open(rootName.constData(), flags | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return std::unexpected(WalkFailure{path, errno});
    return folder;
}

// A folder that a walk of the program's own folders enters, made now or
// found: the run's user's, and closed to everyone else before anything goes
// in. The failure where it is another user's, or cannot be closed.
std::expected<void, WalkFailure> keepOwnerOnly(int folder, const QString& path)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return std::unexpected(WalkFailure{path, errno});
    if (status.st_uid != ::geteuid())
        return std::unexpected(WalkFailure{path, EPERM, QStringLiteral("belongs to user %1").arg(status.st_uid)});
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(folder, S_IRWXU) != 0)
        return std::unexpected(WalkFailure{path, errno});
    return {};
}

// Gives the folder just made the former rights: its group and owner first,
// then its mode, so that the folder is never more open than it was.
std::expected<void, WalkFailure> giveRights(int folder, const FolderRights& rights, const QString& path)
{
    struct stat made {};
    if (::fstat(folder, &made) != 0)
        return std::unexpected(WalkFailure{path, errno});
    mode_t mode = rights.mode;
    if (made.st_uid != rights.owner || made.st_gid != rights.group) {
        if (::fchown(folder, rights.owner, rights.group) != 0)
            (void)::fchown(folder, static_cast<uid_t>(-1), rights.group);
        if (::fstat(folder, &made) != 0)
            return std::unexpected(WalkFailure{path, errno});
        if (made.st_gid != rights.group)
            mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    if (::fchmod(folder, mode) != 0)
        return std::unexpected(WalkFailure{path, errno});
    return {};
}

// A folder that stands where one with the rights stood: the same owner's,
// or the run's user's (made again by an earlier undoing that could not give
// it back). Anyone else's was made there since, by them.
std::expected<void, WalkFailure> keepsItsOwner(int folder, const FolderRights& rights, const QString& path)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return std::unexpected(WalkFailure{path, errno});
    if (status.st_uid != rights.owner && status.st_uid != ::geteuid())
        return std::unexpected(
            WalkFailure{path, EPERM,
                        QStringLiteral("belongs to user %1, where the folder that stood there belonged to user %2")
                            .arg(status.st_uid)
                            .arg(rights.owner)});
    return {};
}

} // namespace

mode_t folderCreationMode(NewFolders newFolders)
{
    return newFolders == NewFolders::OwnerOnly ? S_IRWXU : 0777;
}

std::expected<FileDescriptor, WalkFailure> openFolderBelow(const QString& root, const PathSteps& steps, bool create,
                                                           NewFolders newFolders, const FormerRights& former)
{
    std::expected<FileDescriptor, WalkFailure> opened = openRoot(root, steps, O_RDONLY);
    if (!opened)
        return std::unexpected(opened.error());
    FileDescriptor folder = std::move(*opened);
    QString path = QDir::cleanPath(root);
    const bool ownerOnly = create && newFolders == NewFolders::OwnerOnly;
    if (ownerOnly) {
        if (const std::expected<void, WalkFailure> kept = keepOwnerOnly(folder.get(), path); !kept)
            return std::unexpected(kept.error());
    }
    QString subPath;
    for (const QByteArray& name : steps) {
        path = QDir::cleanPath(path + QLatin1Char('/') + QFile::decodeName(name));
        subPath = subPath.isEmpty() ? QFile::decodeName(name) : subPath + QLatin1Char('/') + QFile::decodeName(name);
        const std::optional<FolderRights> rights = create && former ? former(subPath) : std::nullopt;
        FileDescriptor next = openSubfolder(folder.get(), name);
        bool made = false;
        if (!next.isOpen() && errno == ENOENT && create) {
            made = ::mkdirat(folder.get(), name.constData(), rights ? S_IRWXU : folderCreationMode(newFolders)) == 0;
            // Made by someone else in between counts as made, where it may
            // be anyone's.
            if (made || errno == EEXIST)
                next = openSubfolder(folder.get(), name);
        }
        if (!next.isOpen())
            return std::unexpected(WalkFailure{path, errno});
        if (rights) {
            if (const std::expected<void, WalkFailure> judged = made ? giveRights(next.get(), *rights, path)
                                                                     : keepsItsOwner(next.get(), *rights, path);
                !judged)
                return std::unexpected(judged.error());
        }
        if (ownerOnly) {
            if (const std::expected<void, WalkFailure> kept = keepOwnerOnly(next.get(), path); !kept)
                return std::unexpected(kept.error());
        }
        folder = std::move(next);
    }
    return folder;
}

std::expected<std::optional<qsizetype>, WalkFailure> firstLinkOnTheWay(const QString& root, const PathSteps& steps)
{
    std::expected<FileDescriptor, WalkFailure> opened = openRoot(root, steps, O_PATH);
    // Nothing below a root that is not there yet: whoever makes it makes
    // the folders below it too.
    if (!opened && opened.error().code == ENOENT)
        return std::nullopt;
    if (!opened)
        return std::unexpected(opened.error());
    FileDescriptor folder = std::move(*opened);
    QString path = QDir::cleanPath(root);
    for (qsizetype step = 0; step + 1 < steps.size(); ++step) {
        const QByteArray& name = steps[step];
        path = QDir::cleanPath(path + QLatin1Char('/') + QFile::decodeName(name));
        struct stat status {};
        if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return std::nullopt;
            return std::unexpected(WalkFailure{path, errno});
        }
        if (S_ISLNK(status.st_mode))
            return step + 1;
        if (!S_ISDIR(status.st_mode))
            return std::nullopt;
        // What was looked at is what is entered: a link put in its place
        // meanwhile fails the open instead of being followed.
        FileDescriptor next(::openat(folder.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen())
            return std::unexpected(WalkFailure{path, errno});
        folder = std::move(next);
    }
    return std::nullopt;
}

} // namespace zentor::platform
