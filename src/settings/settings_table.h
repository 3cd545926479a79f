#pragma once

#include <QString>
#include <QStringList>
#include <expected>

namespace zentor {

// The registry's table of stored settings as the settings store needs it: a
// key has one row per value.
class SettingsTable {
public:
    virtual ~SettingsTable() = default;

    // The values of the key's rows in the order the database returns them (none:
    // no rows); an error text when the table cannot be read.
    virtual std::expected<QStringList, QString> values(const QString& key) = 0;

    // Replaces every row of the key by one row per value, all in one
    // transaction; when anything failed nothing changed, and the error says
    // why in the database's words where it gave them ("database or disk is
    // full").
    virtual std::expected<void, QString> replaceValues(const QString& key, const QStringList& values) = 0;
};

} // namespace zentor
