#include "platform/disk_space.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace zentor::platform {

namespace {

// The path, or the nearest folder above it that exists.
QByteArray nearestExisting(const QString& path)
{
    QFileInfo place(path);
    while (!place.exists() && !place.isRoot() && !place.absolutePath().isEmpty() &&
           place.absolutePath() != place.absoluteFilePath())
        place = QFileInfo(place.absolutePath());
    return QFile::encodeName(place.absoluteFilePath());
}

std::expected<dev_t, int> deviceOf(const QString& path)
{
    struct stat status {};
    if (::stat(nearestExisting(path).constData(), &status) != 0)
        return std::unexpected(errno);
    return status.st_dev;
}

} // namespace

std::expected<qint64, int> availableSpace(const QString& path)
{
    struct statvfs fileSystem {};
    if (::statvfs(nearestExisting(path).constData(), &fileSystem) != 0)
        return std::unexpected(errno);
    // A file system of no size (a tmpfs of "size=0", a ramfs) sets no bound
    // but memory, and counts nothing as available.
    if (fileSystem.f_blocks == 0)
        return std::numeric_limits<qint64>::max();
    return qint64(fileSystem.f_bavail) * qint64(fileSystem.f_frsize);
}

std::expected<bool, int> onOneFileSystem(const QString& first, const QString& second)
{
    const std::expected<dev_t, int> firstDevice = deviceOf(first);
    if (!firstDevice)
        return std::unexpected(firstDevice.error());
    const std::expected<dev_t, int> secondDevice = deviceOf(second);
    if (!secondDevice)
        return std::unexpected(secondDevice.error());
    return *firstDevice == *secondDevice;
}

} // namespace zentor::platform
