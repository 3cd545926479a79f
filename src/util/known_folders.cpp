/*
 * Maps folder names used by packages and configuration to paths. knownFolderOf and
 * systemDirectoryPath turn a SystemDirectory into a path through the winsim lookups, and
 * resolveDirectory turns a directory key into a QDir. Failures are logged to the caller's category
 * and returned as an empty path or no value, never as a fallback folder.
 */
#include "util/known_folders.h"

#include "types/installation_places.h"
#include "types/package_enums.h"

#include <cerrno>

namespace zentor::util {

namespace {

std::expected<QString, int> knownFolderOf(SystemDirectory directory)
{
    switch (directory) {
    case SystemDirectory::ProgramFiles:
        return winsim::knownFolderPath(winsim::KnownFolder::ProgramFiles);
    case SystemDirectory::ProgramData:
        return winsim::knownFolderPath(winsim::KnownFolder::ProgramData);
    }
    // Reached only for a value outside the enum, such as one cast from an integer; EINVAL then
    // stands for the error.
    return std::unexpected(EINVAL);
}

} // namespace

std::wstring systemDirectoryPath(SystemDirectory directory, const QLoggingCategory& category)
{
    const auto path = knownFolderOf(directory);
    if (!path) {
        qCCritical(category) << "Failed to retrieve SysDirPath:" << path.error();
        // The empty wide string is how callers learn of the failure; the error code itself only
        // reaches the log.
        return {};
    }
    qCDebug(category) << "Got SysDirPath" << *path;
    return path->toStdWString();
}

QString devicesMetadataPath(const QLoggingCategory& category, winsim::FolderLookUp lookUp)
{
    const auto path = winsim::knownFolderPath(winsim::KnownFolder::DeviceMetadataStore, lookUp);
    if (!path) {
        qCCritical(category) << "Failed to retrieve WindowsDevicesMetadata path:" << path.error();
        return {};
    }
    qCDebug(category) << "Got WindowsDevicesMetadata as" << *path;
    return *path;
}

std::optional<QDir> resolveDirectory(const QDir& installDirectory, const QString& directoryKey,
                                     const QLoggingCategory& category, winsim::FolderLookUp lookUp)
{
    const std::optional<types::DirectoryKey> key = types::directoryKeyFromString(directoryKey);
    // A key that does not parse gives no value, so it matches neither branch and falls to the log
    // below. The install directory is made absolute so the result does not depend on the current
    // directory.
    if (key == types::DirectoryKey::InstallDirectory)
        return QDir(installDirectory.absolutePath());
    if (key == types::DirectoryKey::WindowsDevicesMetadata) {
        const QString path = devicesMetadataPath(category, lookUp);
        if (path.isEmpty())
            return std::nullopt;
        return QDir(path);
    }
    qCCritical(category) << "Unhandled/invalid dir id" << directoryKey;
    return std::nullopt;
}

QString registryFilePath(const QDir& directory)
{
    return directory.absoluteFilePath(types::registryFileName());
}

std::optional<SystemDirectory> parseSystemDirectory(const QString& text)
{
    if (text == QLatin1String("WindowsProgramData"))
        return SystemDirectory::ProgramData;
    if (text == QLatin1String("WindowsProgramFiles"))
        return SystemDirectory::ProgramFiles;
    return std::nullopt;
}

} // namespace zentor::util
