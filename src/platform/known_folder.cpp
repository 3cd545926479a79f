/*
 * Resolves each known folder as a fixed name under the system root, creating it and any missing
 * parents, and reports failure as an errno value.
 */
#include "platform/known_folder.h"

#include "platform/system_root.h"

#include <QDir>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zentor::platform {

namespace {

QString folderName(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::ProgramFiles:
        return QStringLiteral("ProgramFiles");
    case KnownFolder::ProgramData:
        return QStringLiteral("ProgramData");
    case KnownFolder::DeviceMetadataStore:
        return QStringLiteral("DeviceMetadataStore");
    }
    // Reached only for a value outside the enumeration; the empty name then becomes EINVAL below.
    return {};
}

} // namespace

std::expected<QString, int> knownFolderPath(KnownFolder folder)
{
    const QString root = systemRoot();
    const QString name = folderName(folder);
    if (root.isEmpty() || name.isEmpty())
        return std::unexpected(EINVAL);

    const QString path = QDir(root).absoluteFilePath(name);
    std::error_code error;
    std::filesystem::create_directories(path.toStdString(), error);
    if (error)
        return std::unexpected(error.value());
    // No error from create_directories is not taken as proof that a folder stands at the path.
    if (!QFileInfo(path).isDir())
        return std::unexpected(ENOTDIR);
    return path;
}

} // namespace zentor::platform
