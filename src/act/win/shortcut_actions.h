#pragma once

#include "act/action_executor.h"
#include "act/action_result.h"
#include "types/action_kinds/win_desktop_shortcut_action.h"
#include "types/action_kinds/win_start_menu_shortcut_action.h"
#include "winsim/known_folder.h"

#include <QString>

namespace zentor::act {

// "win-desktop-shortcut" and "win-sm-shortcut": a shell link on the user's
// desktop or in the all-users Start Menu. A failure is only logged: the
// result is always {true, false}. The upgrade flag is not used.
ActionResult installDesktopShortcut(const types::WinDesktopShortcutAction& action);
ActionResult uninstallDesktopShortcut(const types::WinDesktopShortcutAction& action, bool upgrade);
ActionResult installStartMenuShortcut(const types::WinStartMenuShortcutAction& action);
ActionResult uninstallStartMenuShortcut(const types::WinStartMenuShortcutAction& action, bool upgrade);
// The checks of the kinds: the link file is there and leads to the target.
bool checkDesktopShortcut(const types::WinDesktopShortcutAction& action);
bool checkStartMenuShortcut(const types::WinStartMenuShortcutAction& action);

} // namespace zentor::act

// Links are files in a known folder, named by a link file name that may hold
// sub-folders; ".lnk" is added when the name does not end with it (compared
// without case). A name that would put the file outside its folder is
// refused before anything is written or deleted.
namespace zentor::act::win {

// The folders of the links; empty when they cannot be found. A check takes
// them as found: it makes nothing.
QString desktopFolder(winsim::FolderLookUp lookUp);
QString commonStartMenuFolder(winsim::FolderLookUp lookUp);

// Writes the link to the target, with the target's directory as working
// directory and, when icon is not empty, that icon; the link file's folder is
// created first when missing.
bool createDesktopShortcut(const QString& linkName, const QString& target, const QString& icon, int iconId);
bool createStartMenuShortcut(const QString& linkName, const QString& target, const QString& icon, int iconId);

// Deletes the link file; true when it was deleted. Sub-folders of the known
// folder that it leaves empty go with it, the known folder never does.
bool removeDesktopShortcut(const QString& linkName);
bool removeStartMenuShortcut(const QString& linkName);

// Whether the link file in the folder is a link to the target: both resolve
// to the same existing file, compared with case. The checks of the two kinds.
bool shortcutPointsTo(const QString& folder, const QString& linkName, const QString& target);
bool checkDesktopShortcut(const QString& linkName, const QString& target);
bool checkStartMenuShortcut(const QString& linkName, const QString& target);

// A result code as "0x" and exactly 8 hexadecimal digits.
QString printHex(quint32 code);

} // namespace zentor::act::win

namespace zentor::util {

// The link file name of a shortcut: the name, or when it is empty the
// target's file name up to its first ".", then ".lnk", which is always added;
// for the Start Menu behind the folder and "/" when there is a folder.
QString desktopShortcutFileName(const types::WinDesktopShortcutAction& action);
QString startMenuShortcutFileName(const types::WinStartMenuShortcutAction& action);

} // namespace zentor::util

namespace zentor::act {

template <>
struct ActionExecutor<types::WinStartMenuShortcutAction>
    : ExecutorFunctions<&installStartMenuShortcut, &uninstallStartMenuShortcut, &checkStartMenuShortcut> {};

template <>
struct ActionExecutor<types::WinDesktopShortcutAction>
    : ExecutorFunctions<&installDesktopShortcut, &uninstallDesktopShortcut, &checkDesktopShortcut> {};

} // namespace zentor::act
