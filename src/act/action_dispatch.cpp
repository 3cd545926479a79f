#include "act/action_dispatch.h"

#include "act/program_actions.h"
#include "act/win/driver_actions.h"
#include "act/win/event_actions.h"
#include "act/win/registry_value_actions.h"
#include "act/win/service_actions.h"
#include "act/win/shortcut_actions.h"
#include "act/win/special_directory_actions.h"

#include <array>
#include <variant>

namespace zentor::act {

namespace {

using types::Action;
using Installer = ActionResult (*)(const Action&);
using Uninstaller = ActionResult (*)(const Action&, bool);

// By the alternative index of the action; the executors read the record
// that the variant holds and change nothing.
const std::array<Installer, types::actionKindCount> installers{
    [](const Action& a) { return installMacService(std::get<0>(a)); },
    [](const Action& a) { return installMacPackage(std::get<1>(a)); },
    [](const Action& a) { return installDriver(std::get<2>(a)); },
    [](const Action& a) { return installRegistryValue(std::get<3>(a)); },
    [](const Action& a) { return installService(std::get<4>(a)); },
    [](const Action& a) { return installStartMenuShortcut(std::get<5>(a)); },
    [](const Action& a) { return installDesktopShortcut(std::get<6>(a)); },
    [](const Action& a) { return installSetEvent(std::get<7>(a)); },
    [](const Action& a) { return installSpecialDirectory(std::get<8>(a)); },
    [](const Action& a) { return installRunExecutable(std::get<9>(a)); },
    [](const Action& a) { return installDebugMessage(std::get<10>(a)); },
};

const std::array<Uninstaller, types::actionKindCount> uninstallers{
    [](const Action& a, bool upgrade) { return uninstallMacService(std::get<0>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallMacPackage(std::get<1>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallDriver(std::get<2>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallRegistryValue(std::get<3>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallService(std::get<4>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallStartMenuShortcut(std::get<5>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallDesktopShortcut(std::get<6>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallSetEvent(std::get<7>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallSpecialDirectory(std::get<8>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallRunExecutable(std::get<9>(a), upgrade); },
    [](const Action& a, bool upgrade) { return uninstallDebugMessage(std::get<10>(a), upgrade); },
};

} // namespace

ActionResult installAction(const Action& action)
{
    return installers[action.index()](action);
}

ActionResult uninstallAction(const Action& action, bool upgrade)
{
    return uninstallers[action.index()](action, upgrade);
}

} // namespace zentor::act
