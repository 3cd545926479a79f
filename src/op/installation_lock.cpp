/*
 * Takes the locks that keep other runs out of the installation's directories. acquire gathers the
 * directories, and lockAll opens each one's owner-only lock file and adds a shared directory hold.
 * holdFor ties the result's lifetime to an operation's finished signal. The first directory that
 * fails stops the loop and the partly filled lock object is discarded. release empties both lists,
 * which affects every shared_ptr holder at once.
 */
#include "op/installation_lock.h"

#include "io/input_output.h"
#include "op/folder_reading.h"
#include "types/installation_places.h"
#include "util/safe_folders.h"

#include <QDir>

#include <cerrno>

namespace zentor::op {

std::expected<std::shared_ptr<InstallationLock>, QString>
InstallationLock::acquire(const QString& installDir, const QString& tempDir, const registry::PackageRegistry* registry)
{
    // The temporary folder is made before it is locked. A failure here returns the maker's own
    // text.
    if (const auto made = util::makeSafeFolder(util::WorkingFolder::Temporary, tempDir); !made)
        return std::unexpected(made.error());
    QStringList directories{installDir};
    // A directory locked twice would stand in its own way.
    if (tempDir != installDir)
        directories.append(tempDir);
    return lockAll(directories, registry);
}

std::expected<std::shared_ptr<InstallationLock>, QString>
InstallationLock::acquire(const QString& installDir, const registry::PackageRegistry* registry)
{
    return lockAll({installDir}, registry);
}

std::shared_ptr<InstallationLock> InstallationLock::holdFor(Operation& operation, io::InputOutput& io,
                                                           const QString& installDir,
                                                           const registry::PackageRegistry* registry)
{
    std::expected<std::shared_ptr<InstallationLock>, QString> lock = acquire(installDir, registry);
    if (!lock) {
        io.printWarning(lock.error());
        return nullptr;
    }
    std::shared_ptr<InstallationLock> held = std::move(*lock);
    // The lambda's copy of held keeps the lock alive until the operation finishes, even when the
    // caller drops the returned pointer.
    QObject::connect(&operation, &Operation::finished, &operation, [held] { held->release(); });
    return held;
}

void InstallationLock::release()
{
    locks.clear();
    sharedDirectories.clear();
}

std::expected<std::shared_ptr<InstallationLock>, QString>
InstallationLock::lockAll(const QStringList& directories, const registry::PackageRegistry* registry)
{
    auto lock = std::make_shared<InstallationLock>();
    for (const QString& directory : directories) {
        const QString name = QDir::toNativeSeparators(directory);
        std::expected<platform::OwnerOnlyLock, platform::LockFailure> locked =
            platform::OwnerOnlyLock::tryLock(directory, types::lockFileName());
        // EWOULDBLOCK means another process holds the lock file. It is the one error reported as a
        // concurrent run.
        if (!locked && locked.error().code == EWOULDBLOCK)
            return std::unexpected(
                QStringLiteral("Another run of the package manager is using \"%1\", aborting.").arg(name));
        if (!locked) {
            // A folder that may be entered but not read (mode 0300) opens no
            // lock: it is named as every command names a folder it cannot
            // read, with what to do about it.
            if (const std::expected<QStringList, QString> entries = folderEntries(directory); !entries)
                return std::unexpected(entries.error());
            return std::unexpected(
                QStringLiteral("Failed to lock \"%1\": %2, aborting.").arg(name, locked.error().reason));
        }
        lock->locks.push_back(std::move(*locked));
        // A failed shared hold is ignored: the owner-only lock is already held, and the shared
        // hold only keeps out older versions.
        if (std::expected<platform::DirectoryLock, int> shared = platform::DirectoryLock::tryShare(directory))
            lock->sharedDirectories.push_back(std::move(*shared));
    }
    // Held, the registry stays where it is until this run lets go.
    if (registry && registry->isReplaced())
        return std::unexpected(QStringLiteral("Another run replaced the registry in \"%1\" as this run began: nothing "
                                              "was changed, run the command again.")
                                   .arg(QDir::toNativeSeparators(directories.constFirst())));
    return lock;
}

} // namespace zentor::op
