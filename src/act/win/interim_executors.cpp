// Until the machine-changing executors exist, the six kinds that need them
// fail loudly: an install or uninstall warns with the kind name and reports
// failure, and a check reports the action invalid. None of them may pass for
// a success that changed nothing.

#include "act/act_logging.h"
#include "act/win/driver_actions.h"
#include "act/win/registry_value_actions.h"
#include "act/win/service_actions.h"
#include "act/win/shortcut_actions.h"
#include "act/win/special_directory_actions.h"

namespace zentor::act {

namespace {

// Logs under the step category and returns {false, false}: a failure with no reboot request, so
// the caller sees a failure rather than a success.
ActionResult unavailable(const QString& kind)
{
    qCWarning(stepActLog) << "Action kind is not available on this system:" << kind;
    return {false, false};
}

// Logs under the check category and returns false, the same answer as an action found invalid.
bool uncheckable(const QString& kind)
{
    qCWarning(checkActLog) << "Action kind cannot be checked on this system:" << kind;
    return false;
}

} // namespace

// Both service runners ignore the action and the upgrade flag, and each call logs the warning
// again.
ActionResult installService(const types::WinServiceAction&)
{
    return unavailable(QStringLiteral("win-service"));
}

ActionResult uninstallService(const types::WinServiceAction&, bool)
{
    return unavailable(QStringLiteral("win-service"));
}

// Whatever INF and reboot flag the action holds, the result is {false, false}, so no reboot is
// requested either.
ActionResult installDriver(const types::WinDriverAction&)
{
    return unavailable(QStringLiteral("win-driver"));
}

ActionResult uninstallDriver(const types::WinDriverAction&, bool)
{
    return unavailable(QStringLiteral("win-driver"));
}

ActionResult installRegistryValue(const types::WinRegistryAction&)
{
    return unavailable(QStringLiteral("win-registry"));
}

ActionResult uninstallRegistryValue(const types::WinRegistryAction&, bool)
{
    return unavailable(QStringLiteral("win-registry"));
}

// The registry check answers false even when the value is present, since nothing is read.
bool checkRegistryValue(const types::WinRegistryAction&)
{
    return uncheckable(QStringLiteral("win-registry"));
}

ActionResult installDesktopShortcut(const types::WinDesktopShortcutAction&)
{
    return unavailable(QStringLiteral("win-desktop-shortcut"));
}

ActionResult uninstallDesktopShortcut(const types::WinDesktopShortcutAction&, bool)
{
    return unavailable(QStringLiteral("win-desktop-shortcut"));
}

// The start-menu shortcut kind is logged as "win-sm-shortcut".
ActionResult installStartMenuShortcut(const types::WinStartMenuShortcutAction&)
{
    return unavailable(QStringLiteral("win-sm-shortcut"));
}

ActionResult uninstallStartMenuShortcut(const types::WinStartMenuShortcutAction&, bool)
{
    return unavailable(QStringLiteral("win-sm-shortcut"));
}

ActionResult installSpecialDirectory(const types::SpecialDirectoryAction&)
{
    return unavailable(QStringLiteral("special-directory"));
}

ActionResult uninstallSpecialDirectory(const types::SpecialDirectoryAction&, bool)
{
    return unavailable(QStringLiteral("special-directory"));
}

} // namespace zentor::act

namespace zentor::act::win {

// The win-level lookups also go through uncheckable, so each logs under the check category and
// answers false whatever name it is given.
bool serviceExists(const QString&)
{
    return zentor::act::uncheckable(QStringLiteral("win-service"));
}

bool isDriverInStore(const QString&)
{
    return zentor::act::uncheckable(QStringLiteral("win-driver"));
}

// Both shortcut lookups ignore both of their strings.
bool checkDesktopShortcut(const QString&, const QString&)
{
    return zentor::act::uncheckable(QStringLiteral("win-desktop-shortcut"));
}

bool checkStartMenuShortcut(const QString&, const QString&)
{
    return zentor::act::uncheckable(QStringLiteral("win-sm-shortcut"));
}

} // namespace zentor::act::win
