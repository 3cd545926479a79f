#include "winsim/store_file.h"

#include "platform/replacement_file.h"
#include "platform/stop_point.h"
#include "platform/unfinished_replacements.h"
#include "platform/whole_write.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::winsim {

namespace {

// Long enough for every tool of a busy test run to take its turn; a holder
// that died lets go at once, so the wait only ends a real deadlock.
constexpr std::chrono::seconds lockWait{60};

// The widest rights of a file that holds the machine's state: 0644.
constexpr mode_t readableByAll = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

int fileErrorNumber(const QFileDevice& file, int fallback)
{
    // Qt keeps no errno of its own; the last system call's is the best guess,
    // and a clean errno still has to read as a failure.
    const int error = errno;
    if (file.error() == QFileDevice::NoError || error == 0)
        return fallback;
    return error;
}

} // namespace

QString storeLockName()
{
    return QStringLiteral(".store.lock");
}

StoreLock::StoreLock(const QString& folder)
    : lock(platform::OwnerOnlyLock::lock(folder, storeLockName(), std::chrono::steady_clock::now() + lockWait))
{
    if (!lock)
        qWarning().noquote() << QStringLiteral("Failed to lock a store of the simulated machine: ")
                                    + lock.error().reason;
}

std::expected<void, int> StoreLock::status() const
{
    if (!lock)
        return std::unexpected(lock.error().code);
    return {};
}

std::expected<std::optional<QByteArray>, int> readStoreFile(const QString& path)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::OpenError && !QFileInfo::exists(path))
            return std::nullopt;
        return std::unexpected(fileErrorNumber(file, EIO));
    }
    // A directory opens on Linux and reads as an error.
    errno = 0;
    QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(fileErrorNumber(file, EIO));
    return contents;
}

std::expected<void, int> writeStoreFile(const QString& path, const QByteArray& contents)
{
    platform::removeUnfinishedReplacements(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat standing {};
    const bool exists = ::stat(name.constData(), &standing) == 0;
    if (!exists && errno != ENOENT)
        return std::unexpected(errno);
    // A file that its owner made read-only stays as it is.
    if (exists && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return std::unexpected(errno);
    if (exists && S_ISDIR(standing.st_mode))
        return std::unexpected(EISDIR);
    // Others may read the machine's state at most, also where an older
    // program left a file that they could write.
    const mode_t mode = exists ? standing.st_mode & readableByAll : readableByAll;
    std::expected<platform::ReplacementFile, int> replacement = platform::ReplacementFile::createBeside(path, mode);
    if (!replacement)
        return std::unexpected(replacement.error());
    if (const std::expected<void, int> written =
            platform::writeWhole(replacement->descriptor(), contents.constData(), contents.size());
        !written)
        return written;
    platform::stopPoint("store-file-written");
    return replacement->putInPlace();
}

std::expected<void, int> writeStoreFile(const StoreLock&, const QString& path, const QByteArray& contents)
{
    return writeStoreFile(path, contents);
}

std::expected<void, int> removeStoreFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::winsim
