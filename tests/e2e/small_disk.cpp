#include "small_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zentor::support {

namespace {

const QString fillerName = QStringLiteral(".filler");

} // namespace

SmallDisk::SmallDisk(int mebibytes)
{
    if (::geteuid() != 0) {
        mountFailure = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    const QByteArray options = QStringLiteral("size=%1m,mode=0755").arg(mebibytes).toLatin1();
    if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, options.constData()) != 0)
        mountFailure = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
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
    const bool full = ::write(file, "x", 1) < 0 && errno == ENOSPC;
    ::close(file);
    return full;
}

bool SmallDisk::release() const
{
    return QFile::remove(path(fillerName));
}

} // namespace zentor::support
