/*
 * Builds the link file names that the shortcut actions create, remove and check.
 */
#include "act/win/shortcut_actions.h"

#include <QFileInfo>

namespace zentor::util {

namespace {

const QString linkSuffix = QStringLiteral(".lnk");

QString linkBaseName(const QString& name, const QString& target)
{
    // An empty name falls back to the target's name up to its first dot: "C:/x/tool.setup.exe"
    // gives "tool", so "tool.lnk".
    return name.isEmpty() ? QFileInfo(target).baseName() : name;
}

} // namespace

QString desktopShortcutFileName(const types::WinDesktopShortcutAction& action)
{
    return linkBaseName(action.name, action.target) + linkSuffix;
}

QString startMenuShortcutFileName(const types::WinStartMenuShortcutAction& action)
{
    const QString folder = action.folder.isEmpty() ? QString() : action.folder + QLatin1Char('/');
    return folder + linkBaseName(action.name, action.target) + linkSuffix;
}

} // namespace zentor::util
