#pragma once

#include "act/action_result.h"

// The executor of an action kind, specialised beside the kind's executor
// functions for its record:
//   install(record)             applies the action,
//   uninstall(record, upgrade)  removes it (upgrade: the package is being
//                               upgraded),
//   check(record)               whether it is still in effect; a kind
//                               without one counts as in effect.
// installAction, uninstallAction and checkAction choose them by the record
// that the action holds.
namespace zentor::act {

template <class Record>
struct ActionExecutor;

} // namespace zentor::act
