/*
 * Holds the out-of-line parts of ActionObjectReader: adding one key to a schema by its presence,
 * and reading the two forms that the JSON type alone cannot settle. Keep-alive conditions are
 * checked against a fixed key set and kept as compact JSON text. A registry value takes the
 * alternative that its sibling type word picks.
 */
#include "actparser/action_object_reader.h"

#include "types/action_words.h"

#include <QJsonDocument>
#include <QSet>

#include <expected>

namespace zentor::actparser {

namespace {

// Built once on first use, safely across threads.
const QSet<QString>& keepAliveKeys()
{
    static const QSet<QString> keys{QStringLiteral("always"), QStringLiteral("successful-exit"),
                                    QStringLiteral("crashed"), QStringLiteral("network-state"),
                                    QStringLiteral("while-target-exists")};
    return keys;
}

// The keep-alive conditions as compact JSON (keys in ascending order), or
// the reason they are not acceptable.
std::expected<QString, QString> keepAliveText(const QJsonValue& value)
{
    const QJsonObject conditions = value.toObject();
    // toObject gives an empty object for anything that is not an object, so this test rejects both
    // non-objects and {}.
    if (!value.isObject() || conditions.isEmpty())
        return std::unexpected(QStringLiteral("Keep alive must non-empty object"));
    // QJsonObject keeps its keys sorted.
    for (auto it = conditions.begin(); it != conditions.end(); ++it) {
        // The first failing key in sorted order is the one reported: {"zz": true, "crashed": 1}
        // reports "crashed must be boolean".
        if (!keepAliveKeys().contains(it.key()))
            return std::unexpected(it.key() + QStringLiteral(" is not valid key"));
        if (!it.value().isBool())
            return std::unexpected(it.key() + QStringLiteral(" must be boolean"));
    }
    // {"crashed": true, "always": false} is stored as {"always":false,"crashed":true}.
    return QString::fromUtf8(QJsonDocument(conditions).toJson(QJsonDocument::Compact));
}

} // namespace

void ActionObjectReader::addKey(josch::ObjectSchema& schema, const char* key, types::Presence presence,
                                josch::JsonTypes allowed)
{
    if (presence == types::Presence::Required)
        schema.addRequiredField(allowed, QString::fromLatin1(key));
    else
        schema.addOptionalField(allowed, QString::fromLatin1(key));
}

bool ActionObjectReader::readValue(const QJsonObject& object, const QString& key, const types::KeepAliveConditions&,
                                   QString& member)
{
    // An absent key leaves the member's default in place and is no error.
    if (!object.contains(key))
        return true;
    const std::expected<QString, QString> text = keepAliveText(object.value(key));
    if (text) {
        member = *text;
        return true;
    }
    // A bad value leaves the member unchanged; true is returned and the object read goes on,
    // unless the log says the parse stops.
    return !log.addError(QStringLiteral("Error in keep_alive option: ") + text.error());
}

// The type word chooses the value's alternative; a value that does not
// convert to the number reads as 0. Any other type word ends the object.
bool ActionObjectReader::readValue(const QJsonObject& object, const QString& key,
                                   const types::RegistryValueData& form, types::WinRegistryAction::Value& member)
{
    const QJsonValue value = object.value(key);
    const QString type = object.value(QLatin1String(form.typeKey)).toString();
    const auto& typeWords = types::registryValueTypeWords;
    bool converted = false;
    if (type == typeWords[2]) {
        member = value.toString();
    } else if (type == typeWords[0]) {
        // A string that holds a number converts too: "42" reads as 42, while "x" reads as 0.
        const quint32 number = value.toVariant().toUInt(&converted);
        member = converted ? number : quint32{0};
    } else if (type == typeWords[1]) {
        const quint64 number = value.toVariant().toULongLong(&converted);
        member = converted ? number : quint64{0};
    } else {
        // Unlike the other errors here, this one ends the object whatever the log answers.
        log.addError(QStringLiteral("Unsupported registry value type: ") + type);
        return false;
    }
    return true;
}

} // namespace zentor::actparser
