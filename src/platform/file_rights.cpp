/*
 * Checks and narrows file rights through descriptors opened with lookFlags, so opening whatever
 * stands at a path cannot block. restrictToOwner changes the file it opened, not the path.
 * isReadRefused tells a refusal for rights apart from other failures. checkEffectiveAccess asks
 * the kernel using the effective ids.
 */
#include "platform/file_rights.h"

#include "platform/file_descriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// Non-blocking and without taking a terminal: whatever stands at the path,
// opening it does not hang and has no effect of its own.
constexpr int lookFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

constexpr mode_t othersRights = S_IRWXG | S_IRWXO;

} // namespace

std::expected<void, int> restrictToOwner(const QString& path)
{
    // With O_NOFOLLOW, a link at the path fails the open with ELOOP.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), lookFlags | O_NOFOLLOW));
    if (!file.isOpen())
        return errno == ENOENT ? std::expected<void, int>() : std::unexpected(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(errno);
    if (!S_ISREG(status.st_mode))
        return std::unexpected(EINVAL);
    // Example: mode 0644 has 044 among othersRights, so 0600 is set. The file-type bits are
    // stripped before fchmod, and the setuid, setgid and sticky bits stay as they are.
    if ((status.st_mode & othersRights) != 0 && ::fchmod(file.get(), status.st_mode & ~S_IFMT & ~othersRights) != 0)
        return std::unexpected(errno);
    return {};
}

bool isReadRefused(const QString& path)
{
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), lookFlags));
    // errno is read right after the failed open, while nothing has touched it yet.
    return !file.isOpen() && errno == EACCES;
}

std::expected<void, int> checkEffectiveAccess(const QString& path, int mode)
{
    // AT_EACCESS checks with the effective ids, where plain access would use the real ones.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::platform
