/*
 * Adapts the two shortcut kinds to the win link functions. Each action's link file name comes from
 * the util name functions. Install and uninstall go through createLink and removeLink, which take
 * the desktop or Start Menu function as a pointer, so both kinds share one path. The checks pass
 * the same name and target straight to the win checks.
 */
#include "act/win/shortcut_actions.h"

#include "act/act_logging.h"

namespace zentor::act {

namespace {

using LinkCreator = bool (*)(const QString&, const QString&, const QString&, int);
using LinkRemover = bool (*)(const QString&);

ActionResult createLink(LinkCreator create, const QString& linkName, const QString& target, const QString& icon,
                        int iconId, const char* failureMessage)
{
    qCDebug(stepActLog) << "Creating shortcut" << linkName << "for" << target;
    // A failed create is logged with the target and still reported as success, so an install never
    // stops on a shortcut.
    if (!create(linkName, target, icon, iconId))
        qCWarning(stepActLog) << failureMessage << target;
    return {true, false};
}

ActionResult removeLink(LinkRemover remove, const QString& linkName, const QString& target)
{
    qCDebug(stepActLog) << "Removing shortcut" << linkName << "for" << target;
    // The remover's result is dropped: a link already gone and a failed delete both end as
    // success, without a warning.
    remove(linkName);
    return {true, false};
}

} // namespace

ActionResult installDesktopShortcut(const types::WinDesktopShortcutAction& action)
{
    return createLink(&win::createDesktopShortcut, util::desktopShortcutFileName(action), action.target, action.icon,
                      action.icon_id, "An error happened during desktop shortcut creation for");
}

ActionResult uninstallDesktopShortcut(const types::WinDesktopShortcutAction& action, bool)
{
    return removeLink(&win::removeDesktopShortcut, util::desktopShortcutFileName(action), action.target);
}

ActionResult installStartMenuShortcut(const types::WinStartMenuShortcutAction& action)
{
    return createLink(&win::createStartMenuShortcut, util::startMenuShortcutFileName(action), action.target,
                      action.icon, action.icon_id, "An error happened during sm shortcut creation for");
}

ActionResult uninstallStartMenuShortcut(const types::WinStartMenuShortcutAction& action, bool)
{
    return removeLink(&win::removeStartMenuShortcut, util::startMenuShortcutFileName(action), action.target);
}

bool checkDesktopShortcut(const types::WinDesktopShortcutAction& action)
{
    return win::checkDesktopShortcut(util::desktopShortcutFileName(action), action.target);
}

bool checkStartMenuShortcut(const types::WinStartMenuShortcutAction& action)
{
    return win::checkStartMenuShortcut(util::startMenuShortcutFileName(action), action.target);
}

} // namespace zentor::act
