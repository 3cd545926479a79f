#pragma once

#include "act/action_result.h"
#include "types/action_records.h"

#include <QString>

namespace zentor::act {

// "win-driver": installs or removes the driver package of an INF file through
// the driver tool; rebootRequired follows the tool and the action's flag. The
// upgrade flag is not used.
ActionResult installDriver(const types::WinDriverAction& action);
ActionResult uninstallDriver(const types::WinDriverAction& action, bool upgrade);

} // namespace zentor::act

namespace zentor::act::win {

// Whether the driver store holds the INF file: the check of the kind. Never
// installs anything.
bool isDriverInStore(const QString& inf);

} // namespace zentor::act::win
