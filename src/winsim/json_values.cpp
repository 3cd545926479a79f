/*
 * Reads a JSON array of strings as a string list; anything else, even one item that is not a
 * string, gives nothing.
 */
#include "winsim/json_values.h"

#include <QJsonArray>

namespace zentor::winsim {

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

} // namespace zentor::winsim
