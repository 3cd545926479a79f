/*
 * Decides whether this process may use the installation and temporary directories, and separately
 * whether the effective user may change the installation. workingDirectoriesRestrictedError runs
 * the restriction and elevation tests and logs them. It then lets workingDirectoriesError turn the
 * results into a text, and only afterwards asks unrestrictedCause about the folder to blame.
 * installationChangeRefusal tests actual access rights instead and returns the first refusal it
 * meets.
 */
#include "util/working_directories.h"

#include "platform/file_rights.h"
#include "platform/process_status.h"
#include "platform/system_error.h"
#include "util/directory_rights.h"
#include "util/known_folders.h"
#include "util/log_categories.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace zentor::util {

// An elevated process needs both directories restricted, while an ordinary one must not find both
// restricted: elevated with (true, false) errs, ordinary with (true, false) passes, and a failed
// test errs either way.
QString workingDirectoriesError(std::optional<bool> installRestricted, std::optional<bool> tempRestricted,
                                bool elevated)
{
    if (!installRestricted || !tempRestricted)
        return QStringLiteral("Failed to check working directories restricted status.");
    const bool bothRestricted = *installRestricted && *tempRestricted;
    if (elevated)
        return bothRestricted ? QString() : QStringLiteral("A working directory is not restricted, aborting.");
    return bothRestricted ? QStringLiteral("Wouldn't be able to access a working directory.") : QString();
}

std::optional<QString> installationChangeRefusal(const QString& installDirectory, const QString& tempDirectory)
{
    // A directory is changed through its entries; the registry is opened to
    // be written.
    constexpr int folderAccess = W_OK | X_OK;
    // Asks the system whether the effective user has the mode on the path, and turns a refusal's
    // error code into the system's text.
    const auto refused = [](const QString& path, int mode) -> std::optional<QString> {
        const std::expected<void, int> access = platform::checkEffectiveAccess(path, mode);
        if (access)
            return std::nullopt;
        return QStringLiteral("\"%1\" cannot be written (%2)").arg(path, platform::systemErrorText(access.error()));
    };
    QVector<std::pair<QString, int>> entries;
    // What is no folder is no installation: the command says so itself.
    if (QFileInfo(installDirectory).isDir())
        entries.append({installDirectory, folderAccess});
    if (const QString registry = registryFilePath(QDir(installDirectory)); QFileInfo::exists(registry))
        entries.append({registry, R_OK | W_OK});
    // Entries are tested in order, folder before registry, and the first refusal ends the search.
    for (const auto& [path, mode] : entries) {
        if (const std::optional<QString> why = refused(path, mode))
            return QStringLiteral("User %1 may not change the installation in \"%2\": %3.")
                .arg(QString::number(platform::effectiveUser()), installDirectory, *why);
    }
    // The temporary directory is the run's, wherever it lies: the
    // installation is not what refuses the user there.
    const std::optional<QString> temporary =
        tempDirectory.isEmpty() ? std::nullopt : nearestExistingDirectory(tempDirectory);
    // Reached only once the installation passed; when no existing directory was found, nothing is
    // tested.
    if (temporary) {
        if (const std::optional<QString> why = refused(*temporary, folderAccess))
            return QStringLiteral("The temporary directory \"%1\" cannot be used: %2, aborting.")
                .arg(tempDirectory, *why);
    }
    return std::nullopt;
}

QString workingDirectoriesRestrictedError(const QString& tempDirectory, const QString& installDirectory)
{
    const std::optional<bool> installRestricted = isDirectoryRestricted(installDirectory);
    const std::optional<bool> tempRestricted = isDirectoryRestricted(tempDirectory);
    // value_or(false) logs a failed test as false too, so valid tells the two apart.
    qCDebug(utilLog) << "InstallDirectory restricted:" << " valid=" << installRestricted.has_value()
                     << " value=" << installRestricted.value_or(false);
    qCDebug(utilLog) << "Temp dir restricted:" << " valid=" << tempRestricted.has_value()
                     << " value=" << tempRestricted.value_or(false);
    const bool elevated = isProcessElevated();
    const QString error = workingDirectoriesError(installRestricted, tempRestricted, elevated);
    // Only an elevated process whose tests both gave values yet produced an error gets a cause;
    // any other error is returned alone.
    if (!elevated || error.isEmpty() || !installRestricted || !tempRestricted)
        return error;
    // The folder that refuses the run, and why: the same command may pass
    // once the user has made a missing folder themselves.
    const QString refusing = *installRestricted ? tempDirectory : installDirectory;
    const std::optional<QString> cause = unrestrictedCause(refusing);
    return cause ? error + QLatin1Char(' ') + *cause + QLatin1Char('.') : error;
}

} // namespace zentor::util
