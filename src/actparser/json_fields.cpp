/*
 * Copies one JSON key into a record member by the member's C++ type, leaving the member untouched
 * when the object lacks the key.
 */
#include "actparser/json_fields.h"

#include "josch/parse_error_log.h"

#include <QJsonArray>

namespace zentor::actparser {

void readIfPresent(const QJsonObject& object, const QString& key, QString& member)
{
    if (object.contains(key))
        member = object.value(key).toString();
}

void readIfPresent(const QJsonObject& object, const QString& key, bool& member)
{
    if (object.contains(key))
        member = object.value(key).toBool();
}

void readIfPresent(const QJsonObject& object, const QString& key, qint32& member)
{
    if (object.contains(key))
        member = josch::toInt32(object.value(key));
}

void readIfPresent(const QJsonObject& object, const QString& key, QStringList& member)
{
    if (!object.contains(key))
        return;
    // The list is emptied first, so a present key replaces a default list rather than adding to
    // it; an empty array gives an empty list.
    member.clear();
    for (const QJsonValue element : object.value(key).toArray())
        member << element.toString();
}

void readIfPresent(const QJsonObject& object, const QString& key, QVector<qint32>& member)
{
    if (!object.contains(key))
        return;
    member.clear();
    for (const QJsonValue element : object.value(key).toArray())
        member << josch::toInt32(element);
}

} // namespace zentor::actparser
