/*
 * Turns any action of the types::Action variant into a test label: its kind name from
 * actionKindName, a colon, then the one field std::visit picks for that alternative. Path-like
 * fields are cut to their file name, so a label does not depend on the folder a test used.
 */
#include "action_label.h"

#include <QFileInfo>

#include <variant>

namespace zentor::testing {

namespace {

// One overload per alternative; if the variant gains an alternative with no matching overload,
// std::visit no longer compiles.
struct LabelText {
    QString operator()(const types::MacServiceAction& action) const { return action.launchd_label; }
    QString operator()(const types::MacPackageAction& action) const { return action.package_path; }
    // For a driver whose inf is /tmp/x/net.inf, the label is the kind name, a colon and net.inf.
    QString operator()(const types::WinDriverAction& action) const { return QFileInfo(action.inf).fileName(); }
    QString operator()(const types::WinRegistryAction& action) const { return action.key; }
    QString operator()(const types::WinServiceAction& action) const { return action.name; }
    QString operator()(const types::WinStartMenuShortcutAction& action) const { return action.name; }
    QString operator()(const types::WinDesktopShortcutAction& action) const { return action.name; }
    QString operator()(const types::WinSetEventAction& action) const { return action.name; }
    QString operator()(const types::SpecialDirectoryAction& action) const { return action.path; }
    QString operator()(const types::RunExecutableAction& action) const { return QFileInfo(action.path).fileName(); }
    QString operator()(const types::DebugMessageAction& action) const { return action.text; }
};

} // namespace

QString actionLabel(const types::Action& action)
{
    return types::actionKindName(action) + QLatin1Char(':') + std::visit(LabelText{}, action);
}

} // namespace zentor::testing
