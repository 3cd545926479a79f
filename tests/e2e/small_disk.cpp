/*
 * Gives a test a small file system that it can run out of space or inodes on, and a bind mount of
 * one folder at another place; each is undone when its object goes. SmallDisk mounts a tmpfs over
 * its own temporary folder in the constructor, and when it cannot, it records why; the destructor
 * unmounts only when that record is empty. fill and leaveFree grow one shared filler file in the
 * mount, release deletes it, and takeEveryInode adds numbered empty files. All of them need a
 * mount that succeeded, or they write into the plain temporary folder.
 */
#include "small_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zentor::support {

namespace {

const QString fillerName = QStringLiteral(".filler");

} // namespace

// The root check comes first because mount(2) needs privilege. On any failure the object still
// exists, and failure() gives the reason.
SmallDisk::SmallDisk(int mebibytes, int inodes)
{
    if (::geteuid() != 0) {
        mountFailure = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    // Example: SmallDisk(1, 100) gives the options "size=1m,mode=0755,nr_inodes=100"; an inodes
    // value of 0 or less adds nothing.
    QByteArray options = QStringLiteral("size=%1m,mode=0755").arg(mebibytes).toLatin1();
    if (inodes > 0)
        options += ",nr_inodes=" + QByteArray::number(inodes);
    if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, options.constData()) != 0)
        mountFailure = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts lazily, even while files in the mount are still open. The destructor
    // body runs before the member QTemporaryDir is destroyed, so the folder is a plain empty
    // folder again when it is removed.
    if (mountFailure.isEmpty())
        ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH);
}

QString SmallDisk::path(const QString& relative) const
{
    return relative.isEmpty() ? mountPoint.path() : QDir(mountPoint.path()).filePath(relative);
}

bool SmallDisk::fill() const
{
    const int file = ::open(QFile::encodeName(path(fillerName)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return false;
    const QByteArray block(64 * 1024, '\0');
    // Down to single bytes, so that not even a small write finds room.
    for (qsizetype size = block.size(); size > 0;) {
        if (::write(file, block.constData(), size_t(size)) < 0) {
            if (errno != ENOSPC)
                break;
            size /= 2;
        }
    }
    // The disk counts as full only when one more byte also fails with ENOSPC.
    const bool full = ::write(file, "x", 1) < 0 && errno == ENOSPC;
    ::close(file);
    return full;
}

bool SmallDisk::leaveFree(qint64 bytes) const
{
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(path()).constData(), &disk) != 0)
        return false;
    // Free bytes are f_bavail blocks of f_frsize each. Example: 10 free blocks of 4096 and bytes =
    // 8192 give taken = 32768, written in a single chunk. A negative value means more room was
    // asked for than is free.
    const qint64 taken = qint64(disk.f_bavail) * qint64(disk.f_frsize) - bytes;
    if (taken < 0)
        return false;
    QFile filler(path(fillerName));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(64 * 1024, '\0');
    for (qint64 left = taken; left > 0;) {
        const qint64 written = filler.write(block.constData(), std::min<qint64>(left, block.size()));
        if (written <= 0)
            return false;
        left -= written;
    }
    // flush moves QFile's buffer into the file, so the space is taken before this returns; the
    // file closes when filler goes out of scope.
    return filler.flush();
}

bool SmallDisk::release() const
{
    // The same filler name is used by fill and leaveFree, so this gives back what either took.
    return QFile::remove(path(fillerName));
}

bool SmallDisk::takeEveryInode() const
{
    for (int taken = 0;; ++taken) {
        // Names run .inode-0, .inode-1, and so on. O_EXCL makes each open create a new file, so a
        // name left from an earlier call fails with EEXIST, and the result is then false.
        const QByteArray name = QFile::encodeName(path(QStringLiteral(".inode-%1").arg(taken)));
        const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (file < 0)
            return errno == ENOSPC;
        ::close(file);
    }
}

FolderMountedAt::FolderMountedAt(const QString& folder, const QString& place) : place(place)
{
    // With MS_BIND, the filesystem type and data are ignored; strerror keeps the reason, and the
    // destructor unmounts place only when there is none.
    if (::mount(QFile::encodeName(folder).constData(), QFile::encodeName(place).constData(), nullptr, MS_BIND,
                nullptr) != 0)
        mountFailure = QString::fromLocal8Bit(std::strerror(errno));
}

FolderMountedAt::~FolderMountedAt()
{
    if (mountFailure.isEmpty())
        ::umount2(QFile::encodeName(place).constData(), MNT_DETACH);
}

} // namespace zentor::support
