/*
 * Identifies a file by device, inode and birth time read with statx, and writes that identity to
 * text and reads it back. leadsTo compares fstat of a descriptor with fstatat of a name. The path
 * forms go through AT_FDCWD. deviceFor climbs toward the root until some folder can be stat'ed.
 */
#include "platform/file_identity.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zentor::platform {

QString toText(const FileIdentity& identity)
{
    return QStringLiteral("%1:%2:%3").arg(identity.device).arg(identity.inode).arg(identity.birth);
}

std::optional<FileIdentity> fileIdentityFromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool device = false;
    bool inode = false;
    bool birth = false;
    // A missing part gives an empty text whose conversion fails, so "1:2" is refused. The size
    // check also refuses "1:2:3:4".
    const FileIdentity identity{parts.value(0).toULongLong(&device), parts.value(1).toULongLong(&inode),
                                parts.value(2).toLongLong(&birth)};
    if (parts.size() != 3 || !device || !inode || !birth)
        return std::nullopt;
    return identity;
}

bool leadsTo(const QByteArray& name, int descriptor)
{
    return leadsTo(EntryAt{AT_FDCWD, name}, descriptor);
}

bool leadsTo(const EntryAt& entry, int descriptor)
{
    struct stat opened {};
    struct stat named {};
    // Only the device and the inode are compared, not the birth time.
    return ::fstat(descriptor, &opened) == 0
           && ::fstatat(entry.folder, entry.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    // An empty name would stand for the current folder.
    if (path.isEmpty())
        return std::nullopt;
    return fileIdentityAt(AT_FDCWD, QFile::encodeName(path));
}

std::optional<FileIdentity> fileIdentityAt(int folder, const QByteArray& name)
{
    struct statx status {};
    // With AT_EMPTY_PATH, an empty name asks about what the descriptor itself holds.
    const int flags = AT_SYMLINK_NOFOLLOW | (name.isEmpty() ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name.constData(), flags, STATX_INO | STATX_BTIME, &status) != 0)
        return std::nullopt;
    // Example: 5 s and 7 ns give 5000000007. Where the file system gives no birth time, the mask
    // bit stays clear and 0 stands.
    const qint64 birth = (status.stx_mask & STATX_BTIME) != 0
                             ? qint64(status.stx_btime.tv_sec) * 1'000'000'000 + status.stx_btime.tv_nsec
                             : 0;
    // makedev rebuilds the number from major and minor so that it compares with st_dev as stat
    // reports it.
    return FileIdentity{quint64(makedev(status.stx_dev_major, status.stx_dev_minor)), quint64(status.stx_ino), birth};
}

std::optional<quint64> deviceFor(const QString& path)
{
    // The walk starts at the folder above the path, not at the path itself. absolutePath makes a
    // relative path absolute.
    for (QString folder = QFileInfo(path).absolutePath();; folder = QFileInfo(folder).absolutePath()) {
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) == 0)
            return quint64(status.st_dev);
        // The folder above "/" is "/" again, so without this stop a root that cannot be stat'ed
        // would loop forever.
        if (folder == QLatin1String("/"))
            return std::nullopt;
    }
}

} // namespace zentor::platform
