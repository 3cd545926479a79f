// The readers of the action kinds other than "mac-service": each checks the
// object against its kind's schema, then reads the values into a default
// record of its kind.

#include "actparser/actions_parser.h"
#include "actparser/json_fields.h"
#include "types/action_words.h"

#include <QJsonArray>

namespace zentor::actparser {

using josch::JsonType;
using josch::ObjectSchema;

std::optional<types::Action> ActionsParser::parseDebugMessageObject(const QJsonObject& object)
{
    const auto schema = ObjectSchema().addRequiredField(JsonType::String, QStringLiteral("text"));
    if (!validate(schema, object))
        return std::nullopt;
    types::DebugMessageAction action;
    readIfPresent(object, QStringLiteral("text"), action.text);
    return action;
}

std::optional<types::Action> ActionsParser::parseMacPackageAction(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("package-path"))
                            .addRequiredField(JsonType::String, QStringLiteral("uninstall-script-path"))
                            .addOptionalField(JsonType::String, QStringLiteral("target"))
                            .addOptionalField(JsonType::Bool, QStringLiteral("reboot-required"));
    if (!validate(schema, object))
        return std::nullopt;
    types::MacPackageAction action;
    readIfPresent(object, QStringLiteral("package-path"), action.package_path);
    readIfPresent(object, QStringLiteral("uninstall-script-path"), action.uninstall_script_path);
    readIfPresent(object, QStringLiteral("target"), action.target);
    readIfPresent(object, QStringLiteral("reboot-required"), action.reboot_required);
    return action;
}

std::optional<types::Action> ActionsParser::parseRunExecutableObject(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("path"))
                            .addRequiredField(JsonType::Array, QStringLiteral("install-args"))
                            .addRequiredField(JsonType::Array, QStringLiteral("uninstall-args"))
                            .addOptionalField(JsonType::Array, QStringLiteral("check-args"))
                            .addOptionalField(JsonType::Array, QStringLiteral("success-exit-codes"));
    if (!validate(schema, object))
        return std::nullopt;
    types::RunExecutableAction action;
    readIfPresent(object, QStringLiteral("path"), action.path);
    readIfPresent(object, QStringLiteral("install-args"), action.install_args);
    readIfPresent(object, QStringLiteral("uninstall-args"), action.uninstall_args);
    readIfPresent(object, QStringLiteral("check-args"), action.check_args);
    readIfPresent(object, QStringLiteral("success-exit-codes"), action.success_exit_codes);
    return action;
}

std::optional<types::Action> ActionsParser::parseSpecialDirectoryObject(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("path"))
                            .addRequiredField(JsonType::Bool, QStringLiteral("user-writable"))
                            .addOptionalField(JsonType::Bool, QStringLiteral("remove"));
    if (!validate(schema, object))
        return std::nullopt;
    types::SpecialDirectoryAction action;
    readIfPresent(object, QStringLiteral("path"), action.path);
    readIfPresent(object, QStringLiteral("user-writable"), action.user_writable);
    readIfPresent(object, QStringLiteral("remove"), action.remove);
    return action;
}

std::optional<types::Action> ActionsParser::parseWinDesktopShortcutObject(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("target"))
                            .addOptionalField(JsonType::String, QStringLiteral("icon"))
                            .addOptionalField(JsonType::String, QStringLiteral("name"))
                            .addOptionalField(JsonType::Double, QStringLiteral("icon-id"));
    if (!validate(schema, object))
        return std::nullopt;
    types::WinDesktopShortcutAction action;
    readIfPresent(object, QStringLiteral("target"), action.target);
    readIfPresent(object, QStringLiteral("icon"), action.icon);
    readIfPresent(object, QStringLiteral("name"), action.name);
    readIfPresent(object, QStringLiteral("icon-id"), action.icon_id);
    return action;
}

std::optional<types::Action> ActionsParser::parseWinStartMenuShortcutObject(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("target"))
                            .addOptionalField(JsonType::String, QStringLiteral("folder"))
                            .addOptionalField(JsonType::String, QStringLiteral("icon"))
                            .addOptionalField(JsonType::String, QStringLiteral("name"))
                            .addOptionalField(JsonType::Double, QStringLiteral("icon-id"));
    if (!validate(schema, object))
        return std::nullopt;
    types::WinStartMenuShortcutAction action;
    readIfPresent(object, QStringLiteral("target"), action.target);
    readIfPresent(object, QStringLiteral("folder"), action.folder);
    readIfPresent(object, QStringLiteral("icon"), action.icon);
    readIfPresent(object, QStringLiteral("name"), action.name);
    readIfPresent(object, QStringLiteral("icon-id"), action.icon_id);
    return action;
}

std::optional<types::Action> ActionsParser::parseWinDriverObject(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("inf"))
                            .addOptionalField(JsonType::Bool, QStringLiteral("reboot-required"))
                            .addOptionalField(JsonType::Array, QStringLiteral("stop-svc"))
                            .addOptionalField(JsonType::Array, QStringLiteral("temp-stop-svc"));
    if (!validate(schema, object))
        return std::nullopt;
    types::WinDriverAction action;
    readIfPresent(object, QStringLiteral("inf"), action.inf);
    readIfPresent(object, QStringLiteral("reboot-required"), action.reboot_required);
    readIfPresent(object, QStringLiteral("stop-svc"), action.stop_svc);
    readIfPresent(object, QStringLiteral("temp-stop-svc"), action.temp_stop_svc);
    return action;
}

std::optional<types::Action> ActionsParser::parseWinRegistryAction(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("entry"))
                            .addRequiredField(JsonType::String, QStringLiteral("key"))
                            .addRequiredField(JsonType::String | JsonType::Double, QStringLiteral("value"))
                            .addRequiredField(JsonType::String, QStringLiteral("type"))
                            .addOptionalField(JsonType::Bool, QStringLiteral("overwrite"))
                            .addOptionalField(JsonType::Bool, QStringLiteral("remove"));
    if (!validate(schema, object))
        return std::nullopt;
    types::WinRegistryAction action;
    readIfPresent(object, QStringLiteral("entry"), action.entry);
    readIfPresent(object, QStringLiteral("key"), action.key);

    const QJsonValue value = object.value(QLatin1String("value"));
    const QString type = object.value(QLatin1String("type")).toString();
    bool converted = false;
    if (type == QLatin1String("REG_SZ")) {
        action.value = value.toString();
    } else if (type == QLatin1String("REG_DWORD")) {
        const quint32 number = value.toVariant().toUInt(&converted);
        action.value = converted ? number : quint32{0};
    } else if (type == QLatin1String("REG_QWORD")) {
        const quint64 number = value.toVariant().toULongLong(&converted);
        action.value = converted ? number : quint64{0};
    } else {
        addError(QStringLiteral("Unsupported registry value type: ") + type);
        return std::nullopt;
    }
    readIfPresent(object, QStringLiteral("overwrite"), action.overwrite);
    readIfPresent(object, QStringLiteral("remove"), action.remove);
    return action;
}

std::optional<types::Action> ActionsParser::parseWinServiceObject(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("target"))
                            .addRequiredField(JsonType::String, QStringLiteral("name"))
                            .addOptionalField(JsonType::String, QStringLiteral("display-name"))
                            .addOptionalField(JsonType::String, QStringLiteral("description"))
                            .addOptionalField(JsonType::String, QStringLiteral("startup"))
                            .addOptionalField(JsonType::Array, QStringLiteral("depends"))
                            .addOptionalField(JsonType::Array, QStringLiteral("permissions"));
    if (!validate(schema, object))
        return std::nullopt;
    types::WinServiceAction action;
    readIfPresent(object, QStringLiteral("target"), action.target);
    readIfPresent(object, QStringLiteral("name"), action.name);
    readIfPresent(object, QStringLiteral("display-name"), action.display_name);
    readIfPresent(object, QStringLiteral("description"), action.description);

    if (object.contains(QLatin1String("startup"))) {
        const auto startup = types::serviceStartupFromWord(object.value(QLatin1String("startup")).toString());
        if (startup)
            action.startup = *startup;
        else if (addError(QStringLiteral("Failed to parse service startup type.")))
            return std::nullopt;
    }
    readIfPresent(object, QStringLiteral("depends"), action.depends);

    for (const QJsonValue element : object.value(QLatin1String("permissions")).toArray()) {
        const auto permission = types::servicePermissionFromWord(element.toString());
        if (permission)
            action.permissions << *permission;
        else if (addError(QStringLiteral("Unknown service permission option.")))
            return std::nullopt;
    }
    return action;
}

std::optional<types::Action> ActionsParser::parseWinSetEventAction(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("name"))
                            .addOptionalField(JsonType::String, QStringLiteral("stage"))
                            .addOptionalField(JsonType::Double, QStringLiteral("wait_ms"));
    if (!validate(schema, object))
        return std::nullopt;
    types::WinSetEventAction action;
    readIfPresent(object, QStringLiteral("name"), action.name);
    if (object.contains(QLatin1String("stage"))) {
        const auto stage = types::actionStageFromWord(object.value(QLatin1String("stage")).toString());
        if (!stage) {
            addError(QStringLiteral("Failed to parse set event action execution stage."));
            return std::nullopt;
        }
        action.stage = *stage;
    }
    readIfPresent(object, QStringLiteral("wait_ms"), action.wait_ms);
    return action;
}

} // namespace zentor::actparser
