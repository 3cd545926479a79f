/*
 * Maps each known folder to a fixed folder name under the system root and looks it up there. The
 * look-up kind decides whether a missing folder is created or its path is taken as found.
 */
#include "winsim/known_folder.h"

#include "winsim/system_root.h"

#include <cerrno>

namespace zentor::winsim {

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
    case KnownFolder::Desktop:
        return QStringLiteral("Desktop");
    case KnownFolder::StartMenu:
        return QStringLiteral("StartMenu");
    }
    return {};
}

} // namespace

std::expected<QString, int> knownFolderPath(KnownFolder folder, FolderLookUp lookUp)
{
    switch (lookUp) {
    case FolderLookUp::MakeMissing:
        return createSystemRootFolder(folderName(folder));
    case FolderLookUp::AsFound:
        return foundSystemRootFolder(folderName(folder));
    }
    // A look-up value outside the enumeration gives EINVAL.
    return std::unexpected(EINVAL);
}

} // namespace zentor::winsim
