/*
 * Decides whether a possibly leftover file may be removed by trying its flock lock without waiting
 * and, when another holds it, letting the file's permission bits decide.
 */
#include "platform/leftover_lock.h"

#include <cerrno>
#include <sys/file.h>

namespace zentor::platform {

bool othersMayOpen(const struct stat& file)
{
    // A folder opens for reading only.
    const mode_t openers =
        S_ISDIR(file.st_mode) ? (S_IRGRP | S_IROTH) : (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    return (file.st_mode & openers) != 0;
}

std::expected<void, int> lockLeftover(int descriptor)
{
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return {};
    // Any failure other than a held lock is passed on unchanged.
    if (errno != EWOULDBLOCK)
        return std::unexpected(errno);
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0)
        return std::unexpected(errno);
    if (othersMayOpen(opened))
        return {};
    return std::unexpected(EWOULDBLOCK);
}

} // namespace zentor::platform
