#include "act/action_paths.h"

#include "platform/path_on_disk.h"
#include "util/log_categories.h"

#include <optional>
#include <utility>

namespace zentor::act {

namespace {

// The path an action names and the text its refusal is logged with.
std::optional<std::pair<QString, const char*>> pathOf(const types::Action& action)
{
    if (const auto* driver = std::get_if<types::WinDriverAction>(&action))
        return std::pair{driver->inf, driverPathRefusal};
    if (const auto* service = std::get_if<types::WinServiceAction>(&action))
        return std::pair{service->target, servicePathRefusal};
    if (const auto* shortcut = std::get_if<types::WinStartMenuShortcutAction>(&action))
        return std::pair{shortcut->target, shortcutPathRefusal};
    if (const auto* shortcut = std::get_if<types::WinDesktopShortcutAction>(&action))
        return std::pair{shortcut->target, shortcutPathRefusal};
    if (const auto* program = std::get_if<types::RunExecutableAction>(&action))
        return std::pair{program->path, programPathRefusal};
    return std::nullopt;
}

} // namespace

bool leadsIntoInstallation(const QString& path, const QString& installDirectory)
{
    const QString directory = platform::pathOnDisk(installDirectory);
    const QString onDisk = platform::pathOnDisk(path);
    return onDisk != directory && platform::isSameOrBelow(onDisk, directory);
}

bool actionPathStaysInInstallation(const types::Action& action, const QString& installDirectory)
{
    const auto path = pathOf(action);
    if (!path || leadsIntoInstallation(path->first, installDirectory))
        return true;
    qCCritical(util::utilLog) << path->second << path->first;
    return false;
}

} // namespace zentor::act
