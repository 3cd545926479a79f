/*
 * Maps Qt's JSON value types to flag bits and to the names used in schema messages.
 */
#include "josch/json_type.h"

#include <QStringList>

#include <array>
#include <utility>

namespace zentor::josch {

JsonType typeBit(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool:
        return JsonType::Bool;
    case QJsonValue::Double:
        return JsonType::Double;
    case QJsonValue::String:
        return JsonType::String;
    case QJsonValue::Array:
        return JsonType::Array;
    case QJsonValue::Object:
        return JsonType::Object;
    // Undefined and any number outside the named cases map to Null.
    default:
        return JsonType::Null;
    }
}

QString typeMaskNames(JsonTypes types)
{
    // This fixed order decides how masks read in messages: String | Double gives "string|double"
    // whichever way the mask was built.
    static const std::array<std::pair<JsonType, QString>, 6> namesInOrder{{
        {JsonType::String, QStringLiteral("string")},
        {JsonType::Array, QStringLiteral("array")},
        {JsonType::Double, QStringLiteral("double")},
        {JsonType::Null, QStringLiteral("null")},
        {JsonType::Object, QStringLiteral("object")},
        {JsonType::Bool, QStringLiteral("bool")},
    }};
    QStringList names;
    for (const auto& [type, name] : namesInOrder) {
        if (types.testFlag(type))
            names << name;
    }
    return names.join(QLatin1Char('|'));
}

QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("double");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        return QStringLiteral("undefined");
    }
    // Reached only for a number outside the enumeration, which ends the program.
    qFatal("Unhandled enumeration value");
}

} // namespace zentor::josch
