#pragma once

#include "josch/json_type.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zentor::josch {

// A declarative check of the shape of one JSON object: an ordered list of
// named fields, each required or optional, each allowing a set of value types
// or demanding a nested object schema. It judges presence and type only;
// keys it does not name are ignored.
//
//     const auto schema = ObjectSchema()
//         .addRequiredField(JsonType::String, "name")
//         .addOptionalField(JsonType::String | JsonType::Double, "value");
//     schema.validate(object, [&](const QString& message) { ...; return stop; });
class ObjectSchema {
public:
    // Receives one message per violation; returning true stops the walk.
    using ErrorCallback = std::function<bool(const QString&)>;

    struct Field;

    ObjectSchema& addOptionalField(JsonTypes types, const QString& name);
    ObjectSchema& addRequiredField(JsonTypes types, const QString& name);
    ObjectSchema& addOptionalObject(const ObjectSchema& nested, const QString& name);
    ObjectSchema& addRequiredObject(const ObjectSchema& nested, const QString& name);

    // True when every field passes. An empty callback stops at the first
    // violation and reports nothing.
    bool validate(const QJsonObject& object, ErrorCallback onError) const;
    // Demands an object first; a value of another type fails whatever the
    // callback answers.
    bool validate(const QJsonValue& value, ErrorCallback onError) const;

private:
    ObjectSchema& addField(const QString& name, bool required, std::variant<JsonTypes, ObjectSchema> type);
    static std::optional<QString> checkField(const Field& field, const QJsonObject& object,
                                             const ErrorCallback& onError);

    // Shared, never changed after creation: copying a schema is cheap, and
    // fields added to the original later do not reach the copy.
    QVector<std::shared_ptr<const Field>> fields;
};

struct ObjectSchema::Field {
    QString name;
    bool required = false;
    // The allowed value types, or the schema that the value (an object) must satisfy.
    std::variant<JsonTypes, ObjectSchema> type;
};

} // namespace zentor::josch
