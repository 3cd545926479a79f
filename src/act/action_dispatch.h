#pragma once

#include "act/action_result.h"
#include "types/action.h"

// The one place where an action's kind chooses the executor that carries it
// out. Both run on the calling thread and throw nothing.
namespace zentor::act {

// Applies the action.
ActionResult installAction(const types::Action& action);
// Removes the action; upgrade is true when the package is being upgraded.
ActionResult uninstallAction(const types::Action& action, bool upgrade);

} // namespace zentor::act
