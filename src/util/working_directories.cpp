#include "util/working_directories.h"

#include "util/directory_rights.h"
#include "util/log_categories.h"

namespace zentor::util {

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

QString workingDirectoriesRestrictedError(const QString& tempDirectory, const QString& installDirectory)
{
    const std::optional<bool> installRestricted = isDirectoryRestricted(installDirectory);
    const std::optional<bool> tempRestricted = isDirectoryRestricted(tempDirectory);
    qCDebug(utilLog) << "InstallDirectory restricted:" << " valid=" << installRestricted.has_value()
                     << " value=" << installRestricted.value_or(false);
    qCDebug(utilLog) << "Temp dir restricted:" << " valid=" << tempRestricted.has_value()
                     << " value=" << tempRestricted.value_or(false);
    return workingDirectoriesError(installRestricted, tempRestricted, isProcessElevated());
}

} // namespace zentor::util
