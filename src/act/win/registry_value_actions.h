#pragma once

#include "act/action_result.h"
#include "types/action_records.h"

namespace zentor::act {

// "win-registry": writes one registry value at install and, when the action
// allows it, deletes it with the keys it leaves empty at uninstall; during an
// upgrade a value that may not be overwritten stays. Never asks for a restart.
ActionResult installRegistryValue(const types::WinRegistryAction& action);
ActionResult uninstallRegistryValue(const types::WinRegistryAction& action, bool upgrade);

// Whether the value is there and equal to the action's: the check of the kind.
bool checkRegistryValue(const types::WinRegistryAction& action);

} // namespace zentor::act
