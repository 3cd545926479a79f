/*
 * Reads a JSON array of strings. An empty array gives an empty list, and a single non-string item
 * gives no value at all.
 */
#include "josch/json_values.h"

#include <QJsonArray>

namespace zentor::josch {

std::optional<QStringList> jsonStringList(const QJsonValue& json)
{
    if (!json.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& item : json.toArray()) {
        if (!item.isString())
            return std::nullopt;
        texts << item.toString();
    }
    return texts;
}

} // namespace zentor::josch
