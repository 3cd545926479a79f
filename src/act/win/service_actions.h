#pragma once

#include "act/action_result.h"
#include "types/action_records.h"

#include <QString>

namespace zentor::act {

// "win-service": creates, starts and grants rights to a service at install;
// stops and deletes it at uninstall. Neither asks for a restart; the upgrade
// flag is not used.
ActionResult installService(const types::WinServiceAction& action);
ActionResult uninstallService(const types::WinServiceAction& action, bool upgrade);

} // namespace zentor::act

namespace zentor::act::win {

// Whether a service of that name is registered: the check of the kind.
bool serviceExists(const QString& name);

} // namespace zentor::act::win
