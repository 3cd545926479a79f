#include "op/installation_lock.h"

#include "platform/system_error.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace zentor::op {

std::expected<std::shared_ptr<InstallationLock>, QString> InstallationLock::acquire(const QString& installDir,
                                                                                     const QString& tempDir)
{
    QDir().mkpath(tempDir);
    QStringList directories{QFileInfo(installDir).canonicalFilePath()};
    // A directory locked twice would stand in its own way.
    const QString canonicalTempDir = QFileInfo(tempDir).canonicalFilePath();
    if (!directories.contains(canonicalTempDir))
        directories.append(canonicalTempDir);

    auto lock = std::make_shared<InstallationLock>();
    for (int index = 0; index < directories.size(); ++index) {
        const QString shown = QDir::toNativeSeparators(index == 0 ? installDir : tempDir);
        std::expected<platform::DirectoryLock, int> locked = platform::DirectoryLock::tryLock(directories[index]);
        if (!locked && locked.error() == EWOULDBLOCK)
            return std::unexpected(
                QStringLiteral("Another run of the package manager is using \"%1\", aborting.").arg(shown));
        if (!locked)
            return std::unexpected(QStringLiteral("Failed to lock \"%1\": %2, aborting.")
                                       .arg(shown, platform::systemErrorText(locked.error())));
        lock->locks.push_back(std::move(*locked));
    }
    return lock;
}

} // namespace zentor::op
