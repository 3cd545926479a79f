#pragma once

#include "act/action_executor.h"
#include "act/action_result.h"
#include "types/action_kinds/special_directory_action.h"
#include "util/known_folders.h"

#include <QString>

#include <expected>
#include <optional>

namespace zentor::act {

// "special-directory": a directory below Program Files or ProgramData with
// fixed access rights, removed with its contents at uninstall when the action
// says so. A path that does not parse fails the action. The upgrade flag is
// not used.
ActionResult installSpecialDirectory(const types::SpecialDirectoryAction& action);
ActionResult uninstallSpecialDirectory(const types::SpecialDirectoryAction& action, bool upgrade);

} // namespace zentor::act

namespace zentor::act::win {

// A special directory's path taken apart: "WindowsProgramData/Vendor/Data" is
// the folder ProgramData and the sub-path "Vendor/Data".
struct SpecialDirectoryPath {
    util::SystemDirectory directory = util::SystemDirectory::ProgramFiles;
    QString subPath; // cleaned, "/" between its parts, strictly inside the folder
};

enum class SpecialDirectoryPathError {
    UnknownDirectory, // the text before the first "/" names no folder (compared with case)
    EmptySubPath,
    // The sub-path is absolute, or names the folder itself or something
    // outside it ("\" counts as a separator).
    SubPathOutside,
};

std::expected<SpecialDirectoryPath, SpecialDirectoryPathError> parseSpecialDirectoryPath(const QString& path);

// Whether the path parses.
bool validateSpecialDirectoryPath(const QString& path);

// The absolute path of the directory; nothing when the path does not parse or
// its folder cannot be found.
std::optional<QString> resolveSpecialDirectoryPath(const QString& path);

// Creates the directory with its missing parents (an existing one is
// accepted) and gives it the rights of a special directory. Fails, changing
// nothing, where a link on the way leads out of the known folder or stands in
// the directory's place.
bool createSpecialDirectory(const QString& path, bool userWritable);

// Removes the directory with everything in it; a link in its place is removed
// alone. Fails, changing nothing, where a link above it leads out of the
// known folder.
bool removeSpecialDirectory(const QString& path);

} // namespace zentor::act::win

namespace zentor::act {

template <>
struct ActionExecutor<types::SpecialDirectoryAction>
    : ExecutorFunctions<&installSpecialDirectory, &uninstallSpecialDirectory> {};

} // namespace zentor::act
