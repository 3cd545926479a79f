// The "mac-service" kind: besides its schema it checks the service type, the
// keep-alive conditions and the process type against fixed word lists.

#include "actparser/actions_parser.h"
#include "actparser/json_fields.h"

#include <QJsonDocument>
#include <QSet>

#include <expected>

namespace zentor::actparser {

using josch::JsonType;
using josch::ObjectSchema;

namespace {

// Function-local statics: built once on first use, safely across threads.
const QSet<QString>& serviceTypes()
{
    static const QSet<QString> types{QStringLiteral("launch_agent"), QStringLiteral("launch_daemon"),
                                     QStringLiteral("user_agent")};
    return types;
}

const QSet<QString>& keepAliveKeys()
{
    static const QSet<QString> keys{QStringLiteral("always"), QStringLiteral("successful-exit"),
                                    QStringLiteral("crashed"), QStringLiteral("network-state"),
                                    QStringLiteral("while-target-exists")};
    return keys;
}

const QSet<QString>& processTypes()
{
    static const QSet<QString> types{QStringLiteral("Background"), QStringLiteral("Standard"),
                                     QStringLiteral("Adaptive"), QStringLiteral("Interactive")};
    return types;
}

// The keep-alive conditions as compact JSON (keys in ascending order), or
// the reason they are not acceptable.
std::expected<QString, QString> keepAliveText(const QJsonValue& value)
{
    const QJsonObject conditions = value.toObject();
    if (!value.isObject() || conditions.isEmpty())
        return std::unexpected(QStringLiteral("Keep alive must non-empty object"));
    // QJsonObject keeps its keys sorted.
    for (auto it = conditions.begin(); it != conditions.end(); ++it) {
        if (!keepAliveKeys().contains(it.key()))
            return std::unexpected(it.key() + QStringLiteral(" is not valid key"));
        if (!it.value().isBool())
            return std::unexpected(it.key() + QStringLiteral(" must be boolean"));
    }
    return QString::fromUtf8(QJsonDocument(conditions).toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<types::Action> ActionsParser::parseMacServiceAction(const QJsonObject& object)
{
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::String, QStringLiteral("launchd-label"))
                            .addRequiredField(JsonType::String, QStringLiteral("target"))
                            .addRequiredField(JsonType::String, QStringLiteral("type"))
                            .addOptionalField(JsonType::Object, QStringLiteral("keep-alive"))
                            .addOptionalField(JsonType::String, QStringLiteral("stdout-path"))
                            .addOptionalField(JsonType::String, QStringLiteral("stderr-path"))
                            .addOptionalField(JsonType::Bool, QStringLiteral("run-at-load"))
                            .addOptionalField(JsonType::Array, QStringLiteral("arguments"))
                            .addOptionalField(JsonType::Bool, QStringLiteral("bootout-on-uninstall"))
                            .addOptionalField(JsonType::String, QStringLiteral("process-type"));
    if (!validate(schema, object))
        return std::nullopt;
    types::MacServiceAction action;
    readIfPresent(object, QStringLiteral("launchd-label"), action.launchd_label);
    readIfPresent(object, QStringLiteral("target"), action.target);
    readIfPresent(object, QStringLiteral("arguments"), action.arguments);

    readIfPresent(object, QStringLiteral("type"), action.type);
    if (!serviceTypes().contains(action.type)
        && addError(QStringLiteral("Unsupported service type: ") + action.type))
        return std::nullopt;

    if (object.contains(QLatin1String("keep-alive"))) {
        const auto keepAlive = keepAliveText(object.value(QLatin1String("keep-alive")));
        if (keepAlive)
            action.keep_alive = *keepAlive;
        else if (addError(QStringLiteral("Error in keep_alive option: ") + keepAlive.error()))
            return std::nullopt;
    }

    readIfPresent(object, QStringLiteral("run-at-load"), action.run_at_load);
    readIfPresent(object, QStringLiteral("stdout-path"), action.stdout_path);
    readIfPresent(object, QStringLiteral("stderr-path"), action.stderr_path);
    readIfPresent(object, QStringLiteral("bootout-on-uninstall"), action.bootout_on_uninstall);
    readIfPresent(object, QStringLiteral("process-type"), action.process_type);
    if (!action.process_type.isEmpty() && !processTypes().contains(action.process_type)
        && addError(QStringLiteral("Unsupported process type: ") + action.process_type))
        return std::nullopt;
    return action;
}

} // namespace zentor::actparser
