#include "winsim/known_folder.h"

#include "winsim/system_root.h"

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

std::expected<QString, int> knownFolderPath(KnownFolder folder)
{
    return createSystemRootFolder(folderName(folder));
}

} // namespace zentor::winsim
