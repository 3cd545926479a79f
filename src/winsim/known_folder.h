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

// Whether a look-up makes the folder when it is missing: a run makes the
// folders it puts files, links or folders into, while a judgement of what
// lies there (a check, whose place a path is) makes nothing of the machine.
enum class FolderLookUp { MakeMissing, AsFound };

// The absolute path of the folder, created with its parents when missing; the
// errno value when it cannot be made (for example a file stands in its place).
// AsFound: its path whether or not it exists, the errno value when something
// other than a folder stands in its place.
std::expected<QString, int> knownFolderPath(KnownFolder folder, FolderLookUp lookUp = FolderLookUp::MakeMissing);

} // namespace zentor::winsim
