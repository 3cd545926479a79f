#include "act/action_row_encoding.h"

#include "types/action_words.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <type_traits>
#include <variant>

namespace zentor::registry {

namespace {

int flag(bool value)
{
    return value ? 1 : 0;
}

QString compactJson(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString jsonList(const QStringList& items)
{
    return compactJson(QJsonArray::fromStringList(items));
}

QString jsonList(const QVector<qint32>& numbers)
{
    QJsonArray array;
    for (const qint32 number : numbers)
        array.append(number);
    return compactJson(array);
}

// The shortcut tables keep an absent text as NULL.
std::optional<QString> textUnlessEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString permissionList(const QList<types::ServicePermission>& permissions)
{
    QStringList words;
    for (const types::ServicePermission permission : permissions) {
        if (const std::optional<QString> word = types::servicePermissionWord(permission))
            words.append(*word);
    }
    return words.join(QLatin1Char(','));
}

QString registryValueText(const types::WinRegistryAction::Value& value)
{
    return std::visit([](const auto& alternative) -> QString {
        if constexpr (std::is_same_v<std::decay_t<decltype(alternative)>, QString>)
            return alternative;
        else
            return QString::number(alternative);
    }, value);
}

} // namespace

MacServiceActionRow actionRow(int packageId, const types::MacServiceAction& action)
{
    MacServiceActionRow row;
    row.package_id = packageId;
    row.launchd_label = action.launchd_label;
    row.target = action.target;
    if (!action.arguments.isEmpty())
        row.arguments = action.arguments.join(QLatin1Char(';'));
    row.type = action.type;
    row.run_at_load = flag(action.run_at_load);
    row.stdout_path = action.stdout_path;
    row.stderr_path = action.stderr_path;
    row.keep_alive = action.keep_alive;
    row.bootout_on_uninstall = flag(action.bootout_on_uninstall);
    row.process_type = action.process_type;
    return row;
}

MacPackageActionRow actionRow(int packageId, const types::MacPackageAction& action)
{
    MacPackageActionRow row;
    row.package_id = packageId;
    row.package_path = action.package_path;
    row.uninstall_script_path = action.uninstall_script_path;
    row.target = action.target;
    row.reboot_required = flag(action.reboot_required);
    return row;
}

// The service lists of a driver are not kept: the table has no column for them.
WinDriverActionRow actionRow(int packageId, const types::WinDriverAction& action)
{
    WinDriverActionRow row;
    row.package_id = packageId;
    row.inf = action.inf;
    row.reboot_required = flag(action.reboot_required);
    return row;
}

WinRegistryActionRow actionRow(int packageId, const types::WinRegistryAction& action)
{
    WinRegistryActionRow row;
    row.package_id = packageId;
    row.entry = action.entry;
    row.key = action.key;
    row.value = registryValueText(action.value);
    row.type = types::registryValueTypeWords[action.value.index()];
    row.overwrite = flag(action.overwrite);
    row.remove = flag(action.remove);
    return row;
}

WinServiceActionRow actionRow(int packageId, const types::WinServiceAction& action)
{
    WinServiceActionRow row;
    row.package_id = packageId;
    row.target = action.target;
    row.name = action.name;
    row.display_name = action.display_name;
    row.description = action.description;
    row.startup = types::serviceStartupWord(action.startup);
    row.depends = action.depends.join(QLatin1Char(','));
    row.permissions = permissionList(action.permissions);
    return row;
}

WinStartMenuShortcutActionRow actionRow(int packageId, const types::WinStartMenuShortcutAction& action)
{
    WinStartMenuShortcutActionRow row;
    row.package_id = packageId;
    row.target = action.target;
    row.folder = textUnlessEmpty(action.folder);
    row.icon = textUnlessEmpty(action.icon);
    row.icon_id = action.icon_id > 0 ? action.icon_id : 0;
    row.name = textUnlessEmpty(action.name);
    return row;
}

WinDesktopShortcutActionRow actionRow(int packageId, const types::WinDesktopShortcutAction& action)
{
    WinDesktopShortcutActionRow row;
    row.package_id = packageId;
    row.target = action.target;
    row.icon = textUnlessEmpty(action.icon);
    row.icon_id = action.icon_id > 0 ? action.icon_id : 0;
    row.name = textUnlessEmpty(action.name);
    return row;
}

WinSetEventActionRow actionRow(int packageId, const types::WinSetEventAction& action)
{
    WinSetEventActionRow row;
    row.package_id = packageId;
    row.name = action.name;
    row.wait_ms = action.wait_ms;
    row.stage = types::actionStageWord(action.stage);
    return row;
}

SpecialDirectoryActionRow actionRow(int packageId, const types::SpecialDirectoryAction& action)
{
    SpecialDirectoryActionRow row;
    row.package_id = packageId;
    row.path = action.path;
    row.user_writable = flag(action.user_writable);
    row.remove = flag(action.remove);
    return row;
}

RunExecutableActionRow actionRow(int packageId, const types::RunExecutableAction& action)
{
    RunExecutableActionRow row;
    row.package_id = packageId;
    row.path = action.path;
    row.install_args = jsonList(action.install_args);
    row.uninstall_args = jsonList(action.uninstall_args);
    row.success_exit_codes = jsonList(action.success_exit_codes);
    row.check_args = jsonList(action.check_args);
    return row;
}

DebugMessageActionRow actionRow(int packageId, const types::DebugMessageAction& action)
{
    DebugMessageActionRow row;
    row.package_id = packageId;
    row.text = action.text;
    return row;
}

} // namespace zentor::registry
