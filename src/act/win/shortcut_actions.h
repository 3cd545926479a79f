#pragma once

#include "act/action_result.h"
#include "types/action_records.h"

#include <QString>

namespace zentor::act {

// "win-desktop-shortcut" and "win-sm-shortcut": a shell link on the user's
// desktop or in the all-users Start Menu. A failure is only logged: the
// result is always {true, false}. The upgrade flag is not used.
ActionResult installDesktopShortcut(const types::WinDesktopShortcutAction& action);
ActionResult uninstallDesktopShortcut(const types::WinDesktopShortcutAction& action, bool upgrade);
ActionResult installStartMenuShortcut(const types::WinStartMenuShortcutAction& action);
ActionResult uninstallStartMenuShortcut(const types::WinStartMenuShortcutAction& action, bool upgrade);

} // namespace zentor::act

namespace zentor::act::win {

// Whether the link file in the folder points to the target: the checks of
// the two kinds.
bool checkDesktopShortcut(const QString& linkName, const QString& target);
bool checkStartMenuShortcut(const QString& linkName, const QString& target);

} // namespace zentor::act::win

namespace zentor::util {

// The link file name of a shortcut: the name, or when it is empty the
// target's file name up to its first ".", then ".lnk", which is always added;
// for the Start Menu behind the folder and "/" when there is a folder.
QString desktopShortcutFileName(const types::WinDesktopShortcutAction& action);
QString startMenuShortcutFileName(const types::WinStartMenuShortcutAction& action);

} // namespace zentor::util
