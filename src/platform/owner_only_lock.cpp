/*
 * Takes an exclusive flock on a private file in a folder, creating the file when missing.
 * openLockFile opens the folder and refuses it when otherWriter reports that someone else may
 * change it. It then opens the name relative to that folder descriptor, refusing links,
 * non-regular entries and other users' files, and tightens the mode to 0600. lock retries a
 * non-blocking flock with growing pauses until a deadline, or blocks when there is none; tryLock
 * is a single attempt. Each failure carries an errno code and a message naming the path.
 */
#include "platform/owner_only_lock.h"

#include "platform/other_writer.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace zentor::platform {

namespace {

constexpr mode_t privateMode = S_IRUSR | S_IWUSR;
// Pauses double from 1 ms (1, 2, 4, 8, 16) and then stay at this cap.
constexpr std::chrono::milliseconds longestPause{20};

std::unexpected<LockFailure> failure(int code, const QString& reason)
{
    return std::unexpected(LockFailure{.code = code, .reason = reason});
}

std::unexpected<LockFailure> systemFailure(const QString& path)
{
    const int code = errno;
    return failure(code, path + QStringLiteral(": ") + systemErrorText(code));
}

} // namespace

std::expected<FileDescriptor, LockFailure> OwnerOnlyLock::openLockFile(const QString& folder, const QString& name)
{
    // The file is later opened relative to this descriptor, so it is made in the very folder that
    // was checked, even if the folder path is changed meanwhile.
    const FileDescriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen())
        return systemFailure(folder);
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0)
        return systemFailure(folder);
    // Nobody but root and this process may replace what the folder holds.
    if (const std::optional<QString> why = otherWriter(directory.get(), status, ::geteuid(), false))
        return failure(EPERM, folder + QLatin1Char(' ') + *why);

    // Non-blocking: a FIFO in its place must not hang the open.
    const QString path = QDir(folder).filePath(name);
    // O_NOFOLLOW turns a link into ELOOP; O_CREAT makes a missing file with mode 0600, less any
    // bits the umask removes.
    FileDescriptor file(::openat(directory.get(), QFile::encodeName(name).constData(),
                                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, privateMode));
    const QString notRegular = path + QStringLiteral(" is not a regular file");
    if (!file.isOpen() && errno == ELOOP)
        return failure(ELOOP, path + QStringLiteral(" is a link"));
    // A folder in its place cannot be opened to be made.
    if (!file.isOpen() && errno == EISDIR)
        return failure(EINVAL, notRegular);
    if (!file.isOpen())
        return systemFailure(path);
    if (::fstat(file.get(), &status) != 0)
        return systemFailure(path);
    if (!S_ISREG(status.st_mode))
        return failure(EINVAL, notRegular);
    if (status.st_uid != ::geteuid())
        return failure(EPERM, path + QStringLiteral(" belongs to user %1").arg(status.st_uid));
    // Acts on any bit besides owner read and write. 0640 leaves 0040 and is set to 0600, while
    // 0400 leaves nothing and is kept as it is.
    if ((status.st_mode & ~S_IFMT & ~privateMode) != 0 && ::fchmod(file.get(), privateMode) != 0)
        return systemFailure(path);
    return file;
}

std::expected<OwnerOnlyLock, LockFailure> OwnerOnlyLock::tryLock(const QString& folder, const QString& name)
{
    // A default time_point is the clock's epoch, already past, so the first EWOULDBLOCK returns at
    // once.
    return lock(folder, name, std::chrono::steady_clock::time_point{});
}

std::expected<OwnerOnlyLock, LockFailure> OwnerOnlyLock::lock(const QString& folder, const QString& name,
                                                              Deadline deadline)
{
    std::expected<FileDescriptor, LockFailure> file = openLockFile(folder, name);
    if (!file)
        return std::unexpected(file.error());
    // The holders are the owner's programs, which keep it for moments: short
    // pauses hand it on promptly to a crowd of waiters.
    std::chrono::milliseconds pause{1};
    // Non-blocking only with a deadline, so the loop can look at the clock. Without one, flock
    // waits in the kernel until the lock is granted.
    const int operation = deadline ? LOCK_EX | LOCK_NB : LOCK_EX;
    while (::flock(file->get(), operation) != 0) {
        if (errno == EINTR)
            continue;
        // Any other error ends the attempt, as does EWOULDBLOCK when no deadline was given.
        if (errno != EWOULDBLOCK || !deadline)
            return systemFailure(QDir(folder).filePath(name));
        if (std::chrono::steady_clock::now() >= *deadline)
            return failure(EWOULDBLOCK, QDir(folder).filePath(name) + QStringLiteral(" is locked"));
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, longestPause);
    }
    // The lock belongs to the open descriptor, moved here, and lasts as long as it stays open.
    return OwnerOnlyLock(std::move(*file));
}

} // namespace zentor::platform
