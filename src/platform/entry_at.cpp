/*
 * Names entries the way the system's *at calls do, as a name inside an open folder or, with
 * AT_FDCWD, as a plain path, and asks the system about them. beside and fileName split the name at
 * its last "/". syncFolderOf reopens the folder part of the name and fsyncs it. occupancy,
 * isOccupied and isFolder look with fstatat and do not follow a link at the end of the name.
 */
#include "platform/entry_at.h"

#include "platform/file_descriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// The folder part of a name: up to its last "/", "/" itself for an entry
// of the root, "." for a name without one.
QByteArray folderPart(const QByteArray& name)
{
    // Examples: "a/b/c" gives "a/b", "/x" gives "/", and "x" gives ".".
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : name.left(slash);
}

} // namespace

EntryAt EntryAt::beside(const QByteArray& otherName) const
{
    const qsizetype slash = name.lastIndexOf('/');
    // With no "/", lastIndexOf gives -1 and left(0) is empty, so the other name stands alone:
    // "a/b" beside "c" is "a/c".
    return EntryAt{folder, name.left(slash + 1) + otherName};
}

QByteArray EntryAt::fileName() const
{
    // With no "/", mid(0) is the whole name.
    return name.mid(name.lastIndexOf('/') + 1);
}

EntryAt entryAtPath(const QString& path)
{
    return EntryAt{AT_FDCWD, QFile::encodeName(path)};
}

std::expected<void, int> syncFolderOf(const EntryAt& entry)
{
    // The folder part is opened relative to entry.folder, so a relative name's folder is found in
    // the same open folder. The descriptor closes when it leaves scope.
    const FileDescriptor folder(
        ::openat(entry.folder, folderPart(entry.name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen() || ::fsync(folder.get()) != 0)
        return std::unexpected(errno);
    return {};
}

bool isOccupied(const EntryAt& entry)
{
    // Any failure counts as nothing there, including one that occupancy leaves open.
    return occupancy(entry).value_or(false);
}

std::expected<bool, int> occupancy(const EntryAt& entry)
{
    struct stat status {};
    // Because the link is not followed, a dangling link still counts as occupied.
    if (::fstatat(entry.folder, entry.name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return std::unexpected(errno);
}

bool isFolder(const EntryAt& entry)
{
    struct stat status {};
    return ::fstatat(entry.folder, entry.name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

} // namespace zentor::platform
