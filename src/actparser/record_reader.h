#pragma once

#include "actparser/json_fields.h"
#include "josch/object_schema.h"

#include <QJsonObject>
#include <QString>

#include <initializer_list>
#include <optional>
#include <variant>

namespace zentor::actparser {

enum class Presence { Optional, Required };

// One key of an action kind: its allowed JSON types, whether it must be
// present, and the record member it is read into (none when the kind reads
// it by a rule of its own).
template <typename Record>
struct KeyRule {
    using Member = std::variant<std::monostate, QString Record::*, bool Record::*, qint32 Record::*,
                                QStringList Record::*, QVector<qint32> Record::*>;

    QString key;
    josch::JsonTypes types;
    Presence presence;
    Member member = std::monostate();
};

// Checks the object against the schema that the rules make (in rule order),
// then reads every present key into a default record. Nothing when the
// schema fails.
template <typename Record>
std::optional<Record> readRecord(const QJsonObject& object, std::initializer_list<KeyRule<Record>> rules,
                                 const josch::ObjectSchema::ErrorCallback& onError)
{
    josch::ObjectSchema schema;
    for (const auto& rule : rules) {
        if (rule.presence == Presence::Required)
            schema.addRequiredField(rule.types, rule.key);
        else
            schema.addOptionalField(rule.types, rule.key);
    }
    if (!schema.validate(object, onError))
        return std::nullopt;

    Record record;
    for (const auto& rule : rules) {
        std::visit(
            [&](auto member) {
                if constexpr (!std::is_same_v<decltype(member), std::monostate>)
                    readIfPresent(object, rule.key, record.*member);
            },
            rule.member);
    }
    return record;
}

} // namespace zentor::actparser
