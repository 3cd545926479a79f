#pragma once

#include "actparser/json_fields.h"
#include "josch/object_schema.h"
#include "josch/parse_error_log.h"
#include "types/action.h"

#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <optional>
#include <tuple>
#include <type_traits>

namespace zentor::actparser {

// Reads the object of one action kind as the kind's description says. The
// object is first checked against the schema of the kind's fields, in their
// order; then each field is read by its form into a default record, a key the
// object lacks leaving the default in place, and keys of no field ("action"
// among them) ignored. Errors go to the log, which says whether the parse
// stops.
class ActionObjectReader {
public:
    explicit ActionObjectReader(josch::ParseErrorLog& log) : log(log) {}

    // Nothing when the schema fails or an error of a field ends the object.
    template <class Record>
    std::optional<Record> read(const QJsonObject& object)
    {
        const auto& fields = types::ActionKind<Record>::fields;
        josch::ObjectSchema schema;
        std::apply([&schema](const auto&... field) { (addToSchema(schema, field), ...); }, fields);
        if (!schema.validate(object, log.schemaCallback()))
            return std::nullopt;

        Record record;
        const bool read = std::apply(
            [&](const auto&... field) {
                return (readValue(object, QString::fromLatin1(field.key), field.form, record.*field.member) && ...);
            },
            fields);
        if (!read)
            return std::nullopt;
        return record;
    }

private:
    template <class Record, class Member, class Stored, class Form>
    static void addToSchema(josch::ObjectSchema& schema, const types::Field<Record, Member, Stored, Form>& field)
    {
        addKey(schema, field.key, field.presence, jsonTypes<Member, Form>());
        if constexpr (std::is_same_v<Form, types::RegistryValueData>)
            addKey(schema, field.form.typeKey, field.presence, josch::JsonType::String);
    }

    static void addKey(josch::ObjectSchema& schema, const char* key, types::Presence presence,
                       josch::JsonTypes allowed);

    // The JSON types a field's key may hold, by its member and form.
    template <class Member, class Form>
    static josch::JsonTypes jsonTypes()
    {
        using josch::JsonType;
        if constexpr (std::is_same_v<Form, types::KeepAliveConditions>)
            return JsonType::Object;
        else if constexpr (std::is_same_v<Form, types::RegistryValueData>)
            return JsonType::String | JsonType::Double;
        else if constexpr (std::is_same_v<Member, QString> || std::is_enum_v<Member>)
            return JsonType::String;
        else if constexpr (std::is_same_v<Member, bool>)
            return JsonType::Bool;
        else if constexpr (std::is_same_v<Member, qint32>)
            return JsonType::Double;
        else
            return JsonType::Array;
    }

    // Each reads the field's key into the member; false when the object
    // yields nothing.

    // Every form that the JSON types alone decide.
    template <class Member, class Form>
    bool readValue(const QJsonObject& object, const QString& key, const Form&, Member& member)
    {
        readIfPresent(object, key, member);
        return true;
    }

    template <std::size_t Count>
    bool readValue(const QJsonObject& object, const QString& key, const types::OneOf<Count>& form, QString& member)
    {
        readIfPresent(object, key, member);
        const bool allowed = (form.emptyAllowed && member.isEmpty())
            || std::ranges::any_of(form.words, [&member](const char* word) { return member == QLatin1String(word); });
        return allowed || !log.addError(QString::fromLatin1(form.error) + member);
    }

    template <class Enum>
    bool readValue(const QJsonObject& object, const QString& key, const types::Word<Enum>& form, Enum& member)
    {
        if (!object.contains(key))
            return true;
        if (const std::optional<Enum> value = form.fromWord(object.value(key).toString())) {
            member = *value;
            return true;
        }
        const bool stop = log.addError(QString::fromLatin1(form.error));
        return form.unknown == types::UnknownWord::KeepsDefault && !stop;
    }

    template <class Enum>
    bool readValue(const QJsonObject& object, const QString& key, const types::WordList<Enum>& form,
                   QList<Enum>& member)
    {
        for (const QJsonValue element : object.value(key).toArray()) {
            if (const std::optional<Enum> value = form.fromWord(element.toString()))
                member << *value;
            else if (log.addError(QString::fromLatin1(form.error)))
                return false;
        }
        return true;
    }

    bool readValue(const QJsonObject& object, const QString& key, const types::KeepAliveConditions&,
                   QString& member);
    bool readValue(const QJsonObject& object, const QString& key, const types::RegistryValueData& form,
                   types::WinRegistryAction::Value& member);

    josch::ParseErrorLog& log;
};

} // namespace zentor::actparser
