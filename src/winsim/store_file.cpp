#include "winsim/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::winsim {

namespace {

// Long enough for every tool of a busy test run to take its turn; a holder
// that died is detected at once, so the wait only ends a real deadlock.
constexpr std::chrono::seconds lockWait{60};
// Locks are held for milliseconds. QLockFile's own wait doubles its pause
// from 100 ms up to seconds, which leaves a crowd of waiters idle long after
// the lock is free; short pauses hand it on promptly.
constexpr std::chrono::milliseconds longestPause{20};

int lockErrorNumber(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::NoError:
        return 0;
    case QLockFile::LockFailedError:
        return EWOULDBLOCK;
    case QLockFile::PermissionError:
        return EACCES;
    case QLockFile::UnknownError:
        break;
    }
    return EIO;
}

int fileErrorNumber(const QFileDevice& file, int fallback)
{
    // Qt keeps no errno of its own; the last system call's is the best guess,
    // and a clean errno still has to read as a failure.
    const int error = errno;
    if (file.error() == QFileDevice::NoError || error == 0)
        return fallback;
    return error;
}

// The temporary files that writes of the file cut short left beside it.
void removeUnfinishedWrites(const QString& path)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    const QRegularExpression temporaryName(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$")
                                               .arg(QRegularExpression::escape(file.fileName())));
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!temporaryName.match(name).hasMatch())
            continue;
        const QByteArray leftOver = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        if (::lstat(leftOver.constData(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(leftOver.constData());
    }
}

} // namespace

StoreLock::StoreLock(const QString& lockPath)
    : lock(lockPath)
{
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    std::chrono::milliseconds pause{1};
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || std::chrono::steady_clock::now() >= deadline) {
            error = lockErrorNumber(lock.error());
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, longestPause);
    }
}

std::expected<void, int> StoreLock::status() const
{
    if (error != 0)
        return std::unexpected(error);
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
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(fileErrorNumber(file, EIO));
    if (file.write(contents) != contents.size()) {
        const int error = fileErrorNumber(file, EIO);
        file.cancelWriting();
        return std::unexpected(error);
    }
    if (!file.commit())
        return std::unexpected(fileErrorNumber(file, EIO));
    return {};
}

std::expected<void, int> writeStoreFile(const StoreLock&, const QString& path, const QByteArray& contents)
{
    removeUnfinishedWrites(path);
    return writeStoreFile(path, contents);
}

std::expected<void, int> removeStoreFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::winsim
