/*
 * Opens a directory and takes a shared flock on it, held by the returned DirectoryLock's
 * descriptor.
 */
#include "platform/directory_lock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include <utility>

namespace zentor::platform {

std::expected<DirectoryLock, int> DirectoryLock::tryShare(const QString& directory)
{
    FileDescriptor descriptor(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen())
        return std::unexpected(errno);
    // Retries only on EINTR; LOCK_NB makes a conflicting exclusive lock fail at once with
    // EWOULDBLOCK.
    while (::flock(descriptor.get(), LOCK_SH | LOCK_NB) != 0) {
        if (errno != EINTR)
            return std::unexpected(errno);
    }
    return DirectoryLock(std::move(descriptor));
}

} // namespace zentor::platform
