#pragma once

#include "act/action_rows.h"
#include "types/action.h"

#include <utility>

// An action record as the row of its table, for the package with the given
// registry id; the row id is left for the database to assign. Booleans become
// 1 and 0, enumerations their words, argument and exit-code lists compact
// JSON arrays, other lists their items joined with a separator, a registry
// value its text with the type's word; paths are stored as the package file
// wrote them, with the "InstallDirectory" placeholder that loading resolves.
namespace zentor::registry {

MacServiceActionRow actionRow(int packageId, const types::MacServiceAction& action);
MacPackageActionRow actionRow(int packageId, const types::MacPackageAction& action);
WinDriverActionRow actionRow(int packageId, const types::WinDriverAction& action);
WinRegistryActionRow actionRow(int packageId, const types::WinRegistryAction& action);
WinServiceActionRow actionRow(int packageId, const types::WinServiceAction& action);
WinStartMenuShortcutActionRow actionRow(int packageId, const types::WinStartMenuShortcutAction& action);
WinDesktopShortcutActionRow actionRow(int packageId, const types::WinDesktopShortcutAction& action);
WinSetEventActionRow actionRow(int packageId, const types::WinSetEventAction& action);
SpecialDirectoryActionRow actionRow(int packageId, const types::SpecialDirectoryAction& action);
RunExecutableActionRow actionRow(int packageId, const types::RunExecutableAction& action);
DebugMessageActionRow actionRow(int packageId, const types::DebugMessageAction& action);

// The row record of an action record's table.
template <class ActionRecord>
using ActionRowOf = decltype(actionRow(0, std::declval<const ActionRecord&>()));

} // namespace zentor::registry
