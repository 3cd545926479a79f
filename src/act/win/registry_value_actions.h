#pragma once

#include "act/action_executor.h"
#include "act/action_result.h"
#include "types/action_kinds/win_registry_action.h"

#include <QString>
#include <QStringList>

namespace zentor::act {

// "win-registry": writes one registry value at install and, when the action
// allows it, deletes it with the keys it leaves empty at uninstall; during an
// upgrade a value that may not be overwritten stays. Skipped and kept values
// count as done. Never asks for a restart. The value's path is the action's
// entry, "/" and its key.
ActionResult installRegistryValue(const types::WinRegistryAction& action);
ActionResult uninstallRegistryValue(const types::WinRegistryAction& action, bool upgrade);

// Whether the value is there and equal to the action's: the check of the
// kind. Numbers compare by value, also with a text or a number of the other
// width that was stored in their place; texts compare without case.
bool checkRegistryValue(const types::WinRegistryAction& action);

// The ancestors of a key text, deepest first: "a/b/c" gives "a/b", "a".
QStringList parentKeyPaths(const QString& key);

} // namespace zentor::act

namespace zentor::act {

template <>
struct ActionExecutor<types::WinRegistryAction>
    : ExecutorFunctions<&installRegistryValue, &uninstallRegistryValue, &checkRegistryValue> {};

} // namespace zentor::act
