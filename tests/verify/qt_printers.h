/*
 * Lets GoogleTest show QString and QStringList values in failure messages as quoted text, lists in
 * brackets.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure output for Qt text types.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[' << texts.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}
