/*
 * Sets a file's modification time to zero seconds and zero nanoseconds and tests for exactly that
 * value, neither step following a link.
 */
#include "platform/outdated_mark.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zentor::platform {

std::expected<void, int> markOutdated(const QString& path)
{
    // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
    // time.
    const struct timespec epoch[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = 0, .tv_nsec = 0}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), epoch, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(errno);
    return {};
}

bool isMarkedOutdated(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && status.st_mtim.tv_sec == 0
        && status.st_mtim.tv_nsec == 0;
}

} // namespace zentor::platform
