#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

namespace zentor::actparser {

// Reads a key into a record member when the object has the key, and leaves
// the member's default in place otherwise. The schema has checked the type.

// Text; a value that is not a string reads as the empty text.
void readIfPresent(const QJsonObject& object, const QString& key, QString& member);
void readIfPresent(const QJsonObject& object, const QString& key, bool& member);
// An integral number within 32 bits; anything else reads as 0.
void readIfPresent(const QJsonObject& object, const QString& key, qint32& member);
// One text per element; an element that is not a string gives the empty text.
void readIfPresent(const QJsonObject& object, const QString& key, QStringList& member);
// One integer per element, by the rule of the single integer.
void readIfPresent(const QJsonObject& object, const QString& key, QVector<qint32>& member);

} // namespace zentor::actparser
