// The "mac-service" kind: besides its schema it checks the service type, the
// keep-alive conditions and the process type against fixed word lists.

#include "actparser/actions_parser.h"
#include "actparser/record_reader.h"

#include <QJsonDocument>
#include <QSet>

#include <expected>

namespace zentor::actparser {

using josch::JsonType;

namespace {

// Function-local statics: built once on first use, safely across threads.
const QSet<QString>& serviceTypes()
{
    // Service types are compared whole and with case, so "Launch_Agent" is not accepted.
    static const QSet<QString> types{QStringLiteral("launch_agent"), QStringLiteral("launch_daemon"),
                                     QStringLiteral("user_agent")};
    return types;
}

// The five keep-alive keys; any other key fails the conditions.
const QSet<QString>& keepAliveKeys()
{
    static const QSet<QString> keys{QStringLiteral("always"), QStringLiteral("successful-exit"),
                                    QStringLiteral("crashed"), QStringLiteral("network-state"),
                                    QStringLiteral("while-target-exists")};
    return keys;
}

const QSet<QString>& processTypes()
{
    // Process types start with a capital, so "background" is rejected.
    static const QSet<QString> types{QStringLiteral("Background"), QStringLiteral("Standard"),
                                     QStringLiteral("Adaptive"), QStringLiteral("Interactive")};
    return types;
}

// The keep-alive conditions as compact JSON (keys in ascending order), or
// the reason they are not acceptable.
std::expected<QString, QString> keepAliveText(const QJsonValue& value)
{
    // toObject gives an empty object for a non-object value, so this test rejects both non-objects
    // and {}.
    const QJsonObject conditions = value.toObject();
    if (!value.isObject() || conditions.isEmpty())
        return std::unexpected(QStringLiteral("Keep alive must non-empty object"));
    // QJsonObject keeps its keys sorted.
    for (auto it = conditions.begin(); it != conditions.end(); ++it) {
        // Keys are checked in sorted order and the first failure is reported: {"zz": true,
        // "always": 1} gives "always must be boolean".
        if (!keepAliveKeys().contains(it.key()))
            return std::unexpected(it.key() + QStringLiteral(" is not valid key"));
        if (!it.value().isBool())
            return std::unexpected(it.key() + QStringLiteral(" must be boolean"));
    }
    // {"crashed": true, "always": false} becomes {"always":false,"crashed":true}, the text kept in
    // keep_alive.
    return QString::fromUtf8(QJsonDocument(conditions).toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<types::Action> ActionsParser::parseMacServiceAction(const QJsonObject& object)
{
    using R = types::MacServiceAction;
    using enum Presence;
    // "keep-alive" names no member and is read below; "type" and "process-type" are read as plain
    // text and checked against their word sets once the schema passes.
    auto action = readRecord<R>(object,
                                {
                                    {"launchd-label", JsonType::String, Required, &R::launchd_label},
                                    {"target", JsonType::String, Required, &R::target},
                                    {"type", JsonType::String, Required, &R::type},
                                    {"keep-alive", JsonType::Object, Optional},
                                    {"stdout-path", JsonType::String, Optional, &R::stdout_path},
                                    {"stderr-path", JsonType::String, Optional, &R::stderr_path},
                                    {"run-at-load", JsonType::Bool, Optional, &R::run_at_load},
                                    {"arguments", JsonType::Array, Optional, &R::arguments},
                                    {"bootout-on-uninstall", JsonType::Bool, Optional, &R::bootout_on_uninstall},
                                    {"process-type", JsonType::String, Optional, &R::process_type},
                                },
                                log.schemaCallback());
    if (!action)
        return std::nullopt;

    // An unsupported type ends the action only when addError says the parse stops; otherwise the
    // action is kept with the type text as given.
    if (!serviceTypes().contains(action->type)
        && addError(QStringLiteral("Unsupported service type: ") + action->type))
        return std::nullopt;

    // Without "keep-alive" the member keeps the value readRecord gave it.
    if (object.contains(QLatin1String("keep-alive"))) {
        const auto keepAlive = keepAliveText(object.value(QLatin1String("keep-alive")));
        if (keepAlive)
            action->keep_alive = *keepAlive;
        else if (addError(QStringLiteral("Error in keep_alive option: ") + keepAlive.error()))
            return std::nullopt;
    }

    // An empty process type, from a missing key or "", skips the word check; any other text must
    // match a member of the set exactly.
    if (!action->process_type.isEmpty() && !processTypes().contains(action->process_type)
        && addError(QStringLiteral("Unsupported process type: ") + action->process_type))
        return std::nullopt;
    return action;
}

} // namespace zentor::actparser
