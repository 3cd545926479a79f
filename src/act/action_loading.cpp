#include "act/action_loading.h"

#include "act/action_paths.h"
#include "act/action_rows.h"
#include "act/action_texts.h"
#include "registry/registry_helpers.h"
#include "types/action_words.h"
#include "util/log_categories.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace zentor::util {

namespace {

const QString placeholder = QStringLiteral("InstallDirectory");

// The stored path with the placeholder replaced by the installation
// directory, joined as they stand; no value when the path does not begin with
// the placeholder or does not lie inside the directory, cleaned or followed
// through the links on the way: such a row names a file that the package
// does not own.
std::optional<QString> pathInInstallDirectory(const QString& installDirectory, const QString& stored)
{
    if (!stored.startsWith(placeholder))
        return std::nullopt;
    const QString path = installDirectory + stored.mid(placeholder.size());
    const QString directory = QDir::cleanPath(installDirectory);
    const QString prefix = directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
    if (directory.isEmpty() || !QDir::cleanPath(path).startsWith(prefix) ||
        !act::leadsIntoInstallation(path, installDirectory))
        return std::nullopt;
    return path;
}

// The path of a row, or no value after the kind's critical line.
std::optional<QString> acceptedPath(const QString& installDirectory, const QString& stored, const char* refusal)
{
    std::optional<QString> path = pathInInstallDirectory(installDirectory, stored);
    if (!path)
        qCCritical(utilLog) << refusal << stored;
    return path;
}

QString textOrEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

// Selects the package's rows of one table and turns each into an action;
// a row that convert refuses gives nothing.
template <class Row, class Convert>
LoadedActions loadRows(const dovrel4::repo::Repository<Row>& table, int packageId, Convert convert)
{
    const std::expected<std::vector<Row>, QSqlError> rows =
        table.selectChecked(registry::rowsWhere(registry::column::packageId, packageId));
    if (!rows) {
        qCCritical(utilLog) << "Failed to load the actions of package" << packageId << ":" << rows.error().text();
        return std::unexpected(ActionLoadError{rows.error().text()});
    }
    std::vector<StoredAction> actions;
    for (const Row& row : *rows) {
        if (std::optional<types::Action> action = convert(row))
            actions.push_back(StoredAction{std::move(*action), row.action_id});
    }
    return actions;
}

} // namespace

LoadedActions loadWinDriverActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                   int packageId)
{
    return loadRows(registry.winDriverActionsTable(), packageId,
                    [&](const registry::WinDriverActionRow& row) -> std::optional<types::Action> {
                        const std::optional<QString> inf = acceptedPath(
                            installDirectory, row.inf,
                            act::driverPathRefusal);
                        if (!inf)
                            return std::nullopt;
                        types::WinDriverAction action;
                        action.inf = *inf;
                        action.reboot_required = row.reboot_required != 0;
                        return action;
                    });
}

LoadedActions loadWinServiceActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                    int packageId)
{
    return loadRows(registry.winServiceActionsTable(), packageId,
                    [&](const registry::WinServiceActionRow& row) -> std::optional<types::Action> {
                        const std::optional<QString> target = acceptedPath(
                            installDirectory, row.target,
                            act::servicePathRefusal);
                        if (!target)
                            return std::nullopt;
                        types::WinServiceAction action;
                        action.target = *target;
                        action.name = row.name;
                        action.display_name = row.display_name;
                        action.description = row.description;
                        action.startup = parseServiceStartup(row.startup).value_or(types::ServiceStartup::Disabled);
                        action.depends = row.depends.split(QLatin1Char(','));
                        action.permissions = parseServicePermissions(row.permissions.split(QLatin1Char(',')));
                        return action;
                    });
}

LoadedActions loadWinRegistryActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                     int packageId)
{
    return loadRows(registry.winRegistryActionsTable(), packageId,
                    [&](const registry::WinRegistryActionRow& row) -> std::optional<types::Action> {
                        types::WinRegistryAction action;
                        action.entry = row.entry;
                        action.key = row.key;
                        action.value = registryValueFromText(installDirectory, row.value, row.type);
                        action.overwrite = row.overwrite != 0;
                        action.remove = row.remove != 0;
                        return action;
                    });
}

LoadedActions loadWinStartMenuShortcutActions(registry::PackageRegistry& registry,
                                              const QString& installDirectory, int packageId)
{
    return loadRows(registry.winStartMenuShortcutActionsTable(), packageId,
                    [&](const registry::WinStartMenuShortcutActionRow& row) -> std::optional<types::Action> {
                        const std::optional<QString> target = acceptedPath(
                            installDirectory, row.target,
                            act::shortcutPathRefusal);
                        if (!target)
                            return std::nullopt;
                        types::WinStartMenuShortcutAction action;
                        action.target = *target;
                        action.folder = textOrEmpty(row.folder);
                        action.name = textOrEmpty(row.name);
                        action.icon = textOrEmpty(row.icon);
                        action.icon_id = row.icon_id.value_or(0);
                        return action;
                    });
}

LoadedActions loadWinDesktopShortcutActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                            int packageId)
{
    return loadRows(registry.winDesktopShortcutActionsTable(), packageId,
                    [&](const registry::WinDesktopShortcutActionRow& row) -> std::optional<types::Action> {
                        const std::optional<QString> target = acceptedPath(
                            installDirectory, row.target,
                            act::shortcutPathRefusal);
                        if (!target)
                            return std::nullopt;
                        types::WinDesktopShortcutAction action;
                        action.target = *target;
                        action.name = textOrEmpty(row.name);
                        action.icon = textOrEmpty(row.icon);
                        action.icon_id = row.icon_id.value_or(0);
                        return action;
                    });
}

LoadedActions loadRunExecutableActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                       int packageId)
{
    return loadRows(registry.runExecutableActionsTable(), packageId,
                    [&](const registry::RunExecutableActionRow& row) -> std::optional<types::Action> {
                        const std::optional<QString> path = acceptedPath(
                            installDirectory, row.path,
                            act::programPathRefusal);
                        if (!path)
                            return std::nullopt;
                        types::RunExecutableAction action;
                        action.path = *path;
                        action.install_args = stringListFromJson(row.install_args);
                        action.uninstall_args = stringListFromJson(row.uninstall_args);
                        action.check_args = row.check_args ? stringListFromJson(*row.check_args) : QStringList();
                        const QVector<int> codes = intVectorFromJson(row.success_exit_codes);
                        action.success_exit_codes = QVector<qint32>(codes.cbegin(), codes.cend());
                        return action;
                    });
}

LoadedActions loadSpecialDirectoryActions(registry::PackageRegistry& registry, const QString&, int packageId)
{
    return loadRows(registry.specialDirectoryActionsTable(), packageId,
                    [](const registry::SpecialDirectoryActionRow& row) -> std::optional<types::Action> {
                        types::SpecialDirectoryAction action;
                        action.path = row.path;
                        action.user_writable = row.user_writable != 0;
                        action.remove = row.remove != 0;
                        return action;
                    });
}

LoadedActions loadWinSetEventActions(registry::PackageRegistry& registry, int packageId)
{
    return loadRows(registry.winSetEventActionsTable(), packageId,
                    [](const registry::WinSetEventActionRow& row) -> std::optional<types::Action> {
                        types::WinSetEventAction action;
                        action.name = row.name;
                        action.wait_ms = row.wait_ms;
                        action.stage = parseActionStage(row.stage).value_or(types::ActionStage::All);
                        return action;
                    });
}

LoadedActions loadDebugMessageActions(registry::PackageRegistry& registry, int packageId)
{
    return loadRows(registry.debugMessageActionsTable(), packageId,
                    [](const registry::DebugMessageActionRow& row) -> std::optional<types::Action> {
                        return types::DebugMessageAction{row.text};
                    });
}

LoadedActions loadPackageActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                 int packageId)
{
    LoadedActions drivers, services, values, startMenu, desktop, events, directories, programs, messages;
    // The tables are read in this order, which shows only in the order of the
    // refusals in the log; the list follows the order of kinds below.
    const std::pair<LoadedActions*, std::function<LoadedActions()>> readOrder[] = {
        {&drivers, [&] { return loadWinDriverActions(registry, installDirectory, packageId); }},
        {&services, [&] { return loadWinServiceActions(registry, installDirectory, packageId); }},
        {&values, [&] { return loadWinRegistryActions(registry, installDirectory, packageId); }},
        {&startMenu, [&] { return loadWinStartMenuShortcutActions(registry, installDirectory, packageId); }},
        {&desktop, [&] { return loadWinDesktopShortcutActions(registry, installDirectory, packageId); }},
        {&events, [&] { return loadWinSetEventActions(registry, packageId); }},
        {&directories, [&] { return loadSpecialDirectoryActions(registry, installDirectory, packageId); }},
        {&programs, [&] { return loadRunExecutableActions(registry, installDirectory, packageId); }},
        {&messages, [&] { return loadDebugMessageActions(registry, packageId); }},
    };
    for (const auto& [kind, load] : readOrder) {
        *kind = load();
        if (!*kind)
            return std::unexpected(kind->error());
    }

    std::vector<StoredAction> all;
    for (LoadedActions* kind : {&drivers, &services, &startMenu, &desktop, &values, &events, &directories,
                                &programs, &messages}) {
        for (StoredAction& action : **kind)
            all.push_back(std::move(action));
    }
    return all;
}

std::optional<std::vector<StoredAction>> loadInstalledPackageActions(registry::PackageRegistry& registry,
                                                                     const QString& installDirectory,
                                                                     const QString& packageName)
{
    const std::vector<int> ids = registry.findPackageIds(packageName, registry::PackageFilter::Installed);
    if (ids.size() != 1)
        return std::nullopt;
    LoadedActions loaded = loadPackageActions(registry, installDirectory, ids.front());
    if (!loaded)
        return std::nullopt;
    return std::move(*loaded);
}

types::WinRegistryAction::Value registryValueFromText(const QString& installDirectory, const QString& value,
                                                      const QString& type)
{
    // The type words by the index of the value's alternative, as rows are written.
    const auto& typeWords = types::registryValueTypeWords;
    if (type == typeWords[0])
        return quint32(value.toUInt(nullptr, 10));
    if (type == typeWords[1])
        return quint64(value.toULongLong(nullptr, 10));
    if (type == typeWords[2] && value.startsWith(placeholder)) {
        // The registry wants Windows separators, whatever this system uses.
        QString text = installDirectory + value.mid(placeholder.size());
        return text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return value;
}

QStringList stringListFromJson(const QString& text)
{
    QStringList list;
    for (const QJsonValue element : QJsonDocument::fromJson(text.toUtf8()).array())
        list.append(element.isString() ? element.toString() : QString());
    return list;
}

QVector<int> intVectorFromJson(const QString& text)
{
    QVector<int> list;
    for (const QJsonValue element : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const double number = element.toDouble(0.5);
        const bool whole = element.isDouble() && std::trunc(number) == number
            && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
        list.append(whole ? static_cast<int>(number) : 0);
    }
    return list;
}

} // namespace zentor::util
