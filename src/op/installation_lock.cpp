#include "op/installation_lock.h"

#include "types/installation_places.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace zentor::op {

std::expected<std::shared_ptr<InstallationLock>, QString> InstallationLock::acquire(const QString& installDir,
                                                                                     const QString& tempDir)
{
    QDir().mkpath(tempDir);
    QStringList directories{QFileInfo(installDir).canonicalFilePath()};
    QStringList shown{installDir};
    // A directory locked twice would stand in its own way.
    const QString canonicalTempDir = QFileInfo(tempDir).canonicalFilePath();
    if (!directories.contains(canonicalTempDir)) {
        directories.append(canonicalTempDir);
        shown.append(tempDir);
    }
    return lockAll(shown, directories);
}

std::expected<std::shared_ptr<InstallationLock>, QString> InstallationLock::acquire(const QString& installDir)
{
    return lockAll({installDir}, {QFileInfo(installDir).canonicalFilePath()});
}

void InstallationLock::release()
{
    locks.clear();
    sharedDirectories.clear();
}

std::expected<std::shared_ptr<InstallationLock>, QString> InstallationLock::lockAll(const QStringList& shown,
                                                                                     const QStringList& directories)
{
    auto lock = std::make_shared<InstallationLock>();
    for (int index = 0; index < directories.size(); ++index) {
        const QString name = QDir::toNativeSeparators(shown[index]);
        std::expected<platform::OwnerOnlyLock, platform::LockFailure> locked =
            platform::OwnerOnlyLock::tryLock(directories[index], types::lockFileName());
        if (!locked && locked.error().code == EWOULDBLOCK)
            return std::unexpected(
                QStringLiteral("Another run of the package manager is using \"%1\", aborting.").arg(name));
        if (!locked)
            return std::unexpected(
                QStringLiteral("Failed to lock \"%1\": %2, aborting.").arg(name, locked.error().reason));
        lock->locks.push_back(std::move(*locked));
        if (std::expected<platform::DirectoryLock, int> shared = platform::DirectoryLock::tryShare(directories[index]))
            lock->sharedDirectories.push_back(std::move(*shared));
    }
    return lock;
}

} // namespace zentor::op
