#pragma once

#include <QString>
#include <expected>

namespace zentor::winsim {

// The Windows known folders that the program names, kept under the system root.
enum class KnownFolder {
    ProgramFiles,
    ProgramData,
    DeviceMetadataStore,
    // The desktop of the user who runs the program.
    Desktop,
    // The Start Menu of all users (FOLDERID_CommonStartMenu).
    StartMenu,
};

// The absolute path of the folder, created with its parents when missing; the
// errno value when it cannot be made (for example a file stands in its place).
std::expected<QString, int> knownFolderPath(KnownFolder folder);

} // namespace zentor::winsim
