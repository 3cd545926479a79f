// The readers of the action kinds other than "mac-service". Each lists its
// keys in schema order; a few kinds add checks of their own words.

#include "actparser/actions_parser.h"
#include "actparser/record_reader.h"
#include "types/action_words.h"

#include <QJsonArray>

namespace zentor::actparser {

using josch::JsonType;
using enum Presence;
using namespace zentor::types;

// The one key is required text; a kind with a single field needs no checks after the schema.
std::optional<Action> ActionsParser::parseDebugMessageObject(const QJsonObject& object)
{
    // Each entry is the key, the JSON type its value must have, whether it is required, and the
    // member that receives it.
    return readRecord<DebugMessageAction>(object,
                                          {
                                              {"text", JsonType::String, Required, &DebugMessageAction::text},
                                          },
                                          log.schemaCallback());
}

std::optional<Action> ActionsParser::parseMacPackageAction(const QJsonObject& object)
{
    using R = MacPackageAction;
    // Both paths are required; "target" and "reboot-required" may be left out.
    return readRecord<R>(object,
                         {
                             {"package-path", JsonType::String, Required, &R::package_path},
                             {"uninstall-script-path", JsonType::String, Required, &R::uninstall_script_path},
                             {"target", JsonType::String, Optional, &R::target},
                             {"reboot-required", JsonType::Bool, Optional, &R::reboot_required},
                         },
                         log.schemaCallback());
}

std::optional<Action> ActionsParser::parseRunExecutableObject(const QJsonObject& object)
{
    using R = RunExecutableAction;
    // "install-args" and "uninstall-args" must be present as arrays, possibly empty, while
    // "check-args" and "success-exit-codes" may be missing.
    return readRecord<R>(object,
                         {
                             {"path", JsonType::String, Required, &R::path},
                             {"install-args", JsonType::Array, Required, &R::install_args},
                             {"uninstall-args", JsonType::Array, Required, &R::uninstall_args},
                             {"check-args", JsonType::Array, Optional, &R::check_args},
                             {"success-exit-codes", JsonType::Array, Optional, &R::success_exit_codes},
                         },
                         log.schemaCallback());
}

std::optional<Action> ActionsParser::parseSpecialDirectoryObject(const QJsonObject& object)
{
    using R = SpecialDirectoryAction;
    // The path is not checked here; installing the action parses it and fails on a path that does
    // not parse.
    return readRecord<R>(object,
                         {
                             {"path", JsonType::String, Required, &R::path},
                             {"user-writable", JsonType::Bool, Required, &R::user_writable},
                             {"remove", JsonType::Bool, Optional, &R::remove},
                         },
                         log.schemaCallback());
}

std::optional<Action> ActionsParser::parseWinDesktopShortcutObject(const QJsonObject& object)
{
    using R = WinDesktopShortcutAction;
    // Only "target" is required; "icon-id" must be a JSON number, not numeric text such as "3".
    return readRecord<R>(object,
                         {
                             {"target", JsonType::String, Required, &R::target},
                             {"icon", JsonType::String, Optional, &R::icon},
                             {"name", JsonType::String, Optional, &R::name},
                             {"icon-id", JsonType::Double, Optional, &R::icon_id},
                         },
                         log.schemaCallback());
}

std::optional<Action> ActionsParser::parseWinStartMenuShortcutObject(const QJsonObject& object)
{
    using R = WinStartMenuShortcutAction;
    // Same keys as the desktop shortcut, plus an optional "folder".
    return readRecord<R>(object,
                         {
                             {"target", JsonType::String, Required, &R::target},
                             {"folder", JsonType::String, Optional, &R::folder},
                             {"icon", JsonType::String, Optional, &R::icon},
                             {"name", JsonType::String, Optional, &R::name},
                             {"icon-id", JsonType::Double, Optional, &R::icon_id},
                         },
                         log.schemaCallback());
}

std::optional<Action> ActionsParser::parseWinDriverObject(const QJsonObject& object)
{
    using R = WinDriverAction;
    // Only "inf" is required; "stop-svc" and "temp-stop-svc" are lists that may be missing.
    return readRecord<R>(object,
                         {
                             {"inf", JsonType::String, Required, &R::inf},
                             {"reboot-required", JsonType::Bool, Optional, &R::reboot_required},
                             {"stop-svc", JsonType::Array, Optional, &R::stop_svc},
                             {"temp-stop-svc", JsonType::Array, Optional, &R::temp_stop_svc},
                         },
                         log.schemaCallback());
}

std::optional<Action> ActionsParser::parseWinRegistryAction(const QJsonObject& object)
{
    using R = WinRegistryAction;
    // "value" and "type" name no member, so the schema only checks them and the code below fills
    // the value; "value" may be text or a number.
    auto action = readRecord<R>(object,
                                {
                                    {"entry", JsonType::String, Required, &R::entry},
                                    {"key", JsonType::String, Required, &R::key},
                                    {"value", JsonType::String | JsonType::Double, Required},
                                    {"type", JsonType::String, Required},
                                    {"overwrite", JsonType::Bool, Optional, &R::overwrite},
                                    {"remove", JsonType::Bool, Optional, &R::remove},
                                },
                                log.schemaCallback());
    if (!action)
        return std::nullopt;

    // The type word chooses the value's alternative; a value that does not
    // convert to the number reads as 0.
    const QJsonValue value = object.value(QLatin1String("value"));
    const QString type = object.value(QLatin1String("type")).toString();
    bool converted = false;
    // The type word at index 2 keeps the text, the one at index 0 gives a 32-bit and the one at
    // index 1 a 64-bit unsigned number: "42" with index 0 reads as 42, "x" as 0.
    if (type == registryValueTypeWords[2]) {
        action->value = value.toString();
    } else if (type == registryValueTypeWords[0]) {
        const quint32 number = value.toVariant().toUInt(&converted);
        action->value = converted ? number : quint32{0};
    } else if (type == registryValueTypeWords[1]) {
        const quint64 number = value.toVariant().toULongLong(&converted);
        action->value = converted ? number : quint64{0};
    } else {
        // This error ends the action whatever the error mode, since addError's answer is not used.
        addError(QStringLiteral("Unsupported registry value type: ") + type);
        return std::nullopt;
    }
    return action;
}

std::optional<Action> ActionsParser::parseWinServiceObject(const QJsonObject& object)
{
    using R = WinServiceAction;
    // "startup" and "permissions" name no member; their words are turned into enum values below.
    auto action = readRecord<R>(object,
                                {
                                    {"target", JsonType::String, Required, &R::target},
                                    {"name", JsonType::String, Required, &R::name},
                                    {"display-name", JsonType::String, Optional, &R::display_name},
                                    {"description", JsonType::String, Optional, &R::description},
                                    {"startup", JsonType::String, Optional},
                                    {"depends", JsonType::Array, Optional, &R::depends},
                                    {"permissions", JsonType::Array, Optional},
                                },
                                log.schemaCallback());
    if (!action)
        return std::nullopt;

    // Without "startup" the record's startup is left as readRecord made it.
    if (object.contains(QLatin1String("startup"))) {
        const auto startup = serviceStartupFromWord(object.value(QLatin1String("startup")).toString());
        // An unknown word ends the action only when addError says the parse stops; otherwise the
        // action is kept with its startup unchanged.
        if (startup)
            action->startup = *startup;
        else if (addError(QStringLiteral("Failed to parse service startup type.")))
            return std::nullopt;
    }
    // A missing "permissions" key gives an empty array, so the loop does not run; each unknown
    // word is either skipped or ends the action, as addError answers.
    for (const QJsonValue element : object.value(QLatin1String("permissions")).toArray()) {
        const auto permission = servicePermissionFromWord(element.toString());
        if (permission)
            action->permissions << *permission;
        else if (addError(QStringLiteral("Unknown service permission option.")))
            return std::nullopt;
    }
    return action;
}

std::optional<Action> ActionsParser::parseWinSetEventAction(const QJsonObject& object)
{
    using R = WinSetEventAction;
    // "stage" is turned into an enum value below; "wait_ms" is written with an underscore, unlike
    // the other kinds' keys.
    auto action = readRecord<R>(object,
                                {
                                    {"name", JsonType::String, Required, &R::name},
                                    {"stage", JsonType::String, Optional},
                                    {"wait_ms", JsonType::Double, Optional, &R::wait_ms},
                                },
                                log.schemaCallback());
    if (!action)
        return std::nullopt;

    if (object.contains(QLatin1String("stage"))) {
        const auto stage = actionStageFromWord(object.value(QLatin1String("stage")).toString());
        // Unlike an unknown service startup, an unknown stage ends the action in either error
        // mode.
        if (!stage) {
            addError(QStringLiteral("Failed to parse set event action execution stage."));
            return std::nullopt;
        }
        // Only a recognised stage replaces the record's stage.
        action->stage = *stage;
    }
    return action;
}

} // namespace zentor::actparser
