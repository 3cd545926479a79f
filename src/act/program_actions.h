#pragma once

#include "act/action_executor.h"
#include "act/action_result.h"
#include "types/action_kinds/debug_message_action.h"
#include "types/action_kinds/mac_package_action.h"
#include "types/action_kinds/mac_service_action.h"
#include "types/action_kinds/run_executable_action.h"

// The kinds that need no Windows interface: a package's own program, a debug
// message, and the two macOS kinds, which only skip here. None asks for a
// restart, and none uses the upgrade flag.
namespace zentor::act {

// "run-executable": the program with its install or uninstall arguments; ok
// when it exits with one of the action's success codes (none given: 0).
ActionResult installRunExecutable(const types::RunExecutableAction& action);
ActionResult uninstallRunExecutable(const types::RunExecutableAction& action, bool upgrade);
// Valid without check arguments, without running anything; otherwise the
// program with them must exit with 0, whatever the success codes say.
bool checkRunExecutable(const types::RunExecutableAction& action);

// "debug-message": logs the text; never fails.
ActionResult installDebugMessage(const types::DebugMessageAction& action);
ActionResult uninstallDebugMessage(const types::DebugMessageAction& action, bool upgrade);

// "mac-service", "mac-package": nothing to do on this system; always ok.
ActionResult installMacService(const types::MacServiceAction& action);
ActionResult uninstallMacService(const types::MacServiceAction& action, bool upgrade);
ActionResult installMacPackage(const types::MacPackageAction& action);
ActionResult uninstallMacPackage(const types::MacPackageAction& action, bool upgrade);

} // namespace zentor::act

namespace zentor::act {

template <>
struct ActionExecutor<types::RunExecutableAction>
    : ExecutorFunctions<&installRunExecutable, &uninstallRunExecutable, &checkRunExecutable> {};

template <>
struct ActionExecutor<types::DebugMessageAction> : ExecutorFunctions<&installDebugMessage, &uninstallDebugMessage> {};

template <>
struct ActionExecutor<types::MacServiceAction> : ExecutorFunctions<&installMacService, &uninstallMacService> {};

template <>
struct ActionExecutor<types::MacPackageAction> : ExecutorFunctions<&installMacPackage, &uninstallMacPackage> {};

} // namespace zentor::act
