#pragma once

#include "act/action_result.h"

#include <cstddef>

// The executor of an action kind: ActionExecutor<Record> is specialised
// beside the kind's executor functions, deriving from ExecutorFunctions
// with them:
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

template <auto Install, auto Uninstall, auto Check = nullptr>
struct ExecutorFunctions {
    static constexpr auto install = Install;
    static constexpr auto uninstall = Uninstall;
    static constexpr auto check = Check;
};

} // namespace zentor::act
