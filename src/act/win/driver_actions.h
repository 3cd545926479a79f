#pragma once

#include "act/action_executor.h"
#include "act/action_result.h"
#include "types/action_kinds/win_driver_action.h"

#include <QString>
#include <QStringList>

namespace zentor::act {

// "win-driver": installs or removes the driver package of an INF file through
// the driver tool; rebootRequired follows the tool and the action's flag, also
// when the tool failed. The action's service lists never reach the tool. The
// upgrade flag is not used.
ActionResult installDriver(const types::WinDriverAction& action);
ActionResult uninstallDriver(const types::WinDriverAction& action, bool upgrade);
// The check of the kind: the driver store holds the action's INF file.
bool checkDriver(const types::WinDriverAction& action);

} // namespace zentor::act

// The maker's driver tool "mebroskan_64.exe", started by absolute path beside
// the running program. Each run creates two named events of fresh names that
// the tool may signal: whether the system must restart, and whether it found
// a device; only the first is looked at, once, after the tool has ended.
namespace zentor::act::win {

// One tool run: {the tool succeeded, the tool signalled the reboot-required
// event}. Each service name becomes one "-temp-down-service=" or
// "-always-down-service=" argument before the INF path.
ActionResult installDriver(const QString& inf, const QStringList& tempDownServices,
                           const QStringList& alwaysDownServices);
ActionResult uninstallDriver(const QString& inf, const QStringList& tempDownServices,
                             const QStringList& alwaysDownServices);

// Waits until the system has no device installations pending. On this machine
// no device installs itself, so it returns at once.
void waitForPendingDeviceInstalls();

// Whether the driver store holds the INF file: the check of the kind. Never
// installs anything.
bool isDriverInStore(const QString& inf);

} // namespace zentor::act::win

namespace zentor::act {

template <>
struct ActionExecutor<types::WinDriverAction> : ExecutorFunctions<&installDriver, &uninstallDriver, &checkDriver> {};

} // namespace zentor::act
