#include "platform/owner_only_lock.h"

#include "platform/system_error.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace zentor::platform {

namespace {

constexpr mode_t privateMode = S_IRUSR | S_IWUSR;

std::unexpected<LockFailure> failure(int code, const QString& reason)
{
    return std::unexpected(LockFailure{.code = code, .reason = reason});
}

std::unexpected<LockFailure> systemFailure(const QString& path)
{
    const int code = errno;
    return failure(code, path + QStringLiteral(": ") + systemErrorText(code));
}

// Whether someone other than root and this process could replace what the
// folder holds; the reason when they could.
std::optional<QString> othersMayChange(const struct stat& folder)
{
    if (folder.st_uid != 0 && folder.st_uid != ::geteuid())
        return QStringLiteral(" belongs to user %1").arg(folder.st_uid);
    if ((folder.st_mode & S_IWGRP) && folder.st_gid != 0)
        return QStringLiteral(" is writable by group %1").arg(folder.st_gid);
    if (folder.st_mode & S_IWOTH)
        return QStringLiteral(" is writable by everyone");
    return std::nullopt;
}

} // namespace

std::expected<OwnerOnlyLock, LockFailure> OwnerOnlyLock::tryLock(const QString& folder, const QString& name)
{
    const FileDescriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen())
        return systemFailure(folder);
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0)
        return systemFailure(folder);
    if (const std::optional<QString> why = othersMayChange(status))
        return failure(EPERM, folder + *why);

    // Non-blocking: a FIFO in its place must not hang the open.
    const QString path = QDir(folder).filePath(name);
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
    if ((status.st_mode & ~S_IFMT & ~privateMode) != 0 && ::fchmod(file.get(), privateMode) != 0)
        return systemFailure(path);

    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return failure(EWOULDBLOCK, path + QStringLiteral(" is locked"));
        if (errno != EINTR)
            return systemFailure(path);
    }
    return OwnerOnlyLock(std::move(file));
}

} // namespace zentor::platform
