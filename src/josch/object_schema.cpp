/*
 * Builds object schemas by appending fields in call order and checks an object against them in
 * that same order. Each violation is passed to the callback, whose answer decides whether the
 * check goes on.
 */
#include "josch/object_schema.h"

namespace zentor::josch {

ObjectSchema& ObjectSchema::addOptionalField(JsonTypes types, const QString& name)
{
    return addField(name, false, types);
}

ObjectSchema& ObjectSchema::addRequiredField(JsonTypes types, const QString& name)
{
    return addField(name, true, types);
}

ObjectSchema& ObjectSchema::addOptionalObject(const ObjectSchema& nested, const QString& name)
{
    return addField(name, false, nested);
}

ObjectSchema& ObjectSchema::addRequiredObject(const ObjectSchema& nested, const QString& name)
{
    return addField(name, true, nested);
}

ObjectSchema& ObjectSchema::addField(const QString& name, bool required,
                                     std::variant<JsonTypes, ObjectSchema> type)
{
    // Fields are immutable once stored and shared between copies of the schema.
    fields.append(std::make_shared<const Field>(Field{name, required, std::move(type)}));
    return *this;
}

bool ObjectSchema::validate(const QJsonObject& object, ErrorCallback onError) const
{
    // Without a callback, every violation stops the walk unreported, so the result is false at the
    // first violation.
    if (!onError)
        onError = [](const QString&) { return true; };
    bool passed = true;
    for (const auto& field : fields) {
        const auto message = checkField(*field, object, onError);
        if (!message)
            continue;
        // A callback answering true ends the walk at once. Otherwise the failure is remembered and
        // the walk continues with the next field.
        if (onError(*message))
            return false;
        passed = false;
    }
    return passed;
}

bool ObjectSchema::validate(const QJsonValue& value, ErrorCallback onError) const
{
    if (value.isObject())
        return validate(value.toObject(), std::move(onError));
    // The callback's answer is ignored here: a non-object value always fails.
    if (onError)
        onError(QStringLiteral("value has type '%1' where 'object' is expected").arg(typeName(value.type())));
    return false;
}

std::optional<QString> ObjectSchema::checkField(const Field& field, const QJsonObject& object,
                                                const ErrorCallback& onError)
{
    const auto found = object.constFind(field.name);
    if (found == object.constEnd()) {
        if (field.required)
            return QStringLiteral("required field '%1' is missing").arg(field.name);
        return std::nullopt;
    }
    const QJsonValue value = found.value();
    // A present value never has the Undefined type, so its bit always names a real JSON type.
    const JsonType valueBit = typeBit(value.type());

    if (const auto* types = std::get_if<JsonTypes>(&field.type)) {
        if (types->testFlag(valueBit))
            return std::nullopt;
        // For an array in a field allowing string or double: "field 'value' has type 'array' where
        // 'string|double' is expected".
        return QStringLiteral("field '%1' has type '%2' where '%3' is expected")
            .arg(field.name, typeMaskNames(valueBit), typeMaskNames(*types));
    }

    if (!value.isObject()) {
        return QStringLiteral("field '%1' has type '%2' where 'object' is expected")
            .arg(field.name, typeMaskNames(valueBit));
    }
    const auto& nested = std::get<ObjectSchema>(field.type);
    // Violations inside the nested object reach the same callback first, and the outer walk then
    // adds one summary message for this field.
    if (nested.validate(value.toObject(), onError))
        return std::nullopt;
    return QStringLiteral("field '%1' does not adhere to expected schema").arg(field.name);
}

} // namespace zentor::josch
