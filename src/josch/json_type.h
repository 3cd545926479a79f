#pragma once

#include <QFlags>
#include <QJsonValue>
#include <QString>

namespace zentor::josch {

// The bit of a JSON value type is 2 shifted left by its QJsonValue::Type number.
enum class JsonType {
    Null = 0x02,
    Bool = 0x04,
    Double = 0x08,
    String = 0x10,
    Array = 0x20,
    Object = 0x40,
};
Q_DECLARE_FLAGS(JsonTypes, JsonType)
Q_DECLARE_OPERATORS_FOR_FLAGS(JsonTypes)

// The flag of a value type; Undefined and any unknown number count as Null.
JsonType typeBit(QJsonValue::Type type);

// The names of the flags in the mask, always in the order string, array,
// double, null, object, bool, joined by "|"; empty for an empty mask.
QString typeMaskNames(JsonTypes types);

// "null", "bool", "double", "string", "array", "object" or "undefined".
QString typeName(QJsonValue::Type type);

} // namespace zentor::josch
