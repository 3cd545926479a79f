#include "act/check_action.h"

#include "act/program_actions.h"
#include "act/win/driver_actions.h"
#include "act/win/registry_value_actions.h"
#include "act/win/service_actions.h"
#include "act/win/shortcut_actions.h"

#include <array>
#include <variant>

namespace zentor::act {

namespace {

using types::Action;
using Checker = bool (*)(const Action&);

bool alwaysValid(const Action&)
{
    return true;
}

// By the alternative index of the action.
const std::array<Checker, types::actionKindCount> checkers{
    &alwaysValid,
    &alwaysValid,
    [](const Action& a) { return win::isDriverInStore(std::get<2>(a).inf); },
    [](const Action& a) { return checkRegistryValue(std::get<3>(a)); },
    [](const Action& a) { return win::serviceExists(std::get<4>(a).name); },
    [](const Action& a) {
        const auto& shortcut = std::get<5>(a);
        return win::checkStartMenuShortcut(util::startMenuShortcutFileName(shortcut), shortcut.target);
    },
    [](const Action& a) {
        const auto& shortcut = std::get<6>(a);
        return win::checkDesktopShortcut(util::desktopShortcutFileName(shortcut), shortcut.target);
    },
    &alwaysValid,
    &alwaysValid,
    [](const Action& a) { return checkRunExecutable(std::get<9>(a)); },
    &alwaysValid,
};

} // namespace

bool checkAction(const Action& action)
{
    return checkers[action.index()](action);
}

} // namespace zentor::act
