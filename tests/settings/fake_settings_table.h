/*
 * Keeps a settings table in memory for tests. The rows and the fail flags live in a shared state
 * object, so a test can keep its own pointer to it, look at the rows or make reads or writes fail,
 * while the table under test works on the same map.
 */
#pragma once

#include "settings/settings_table.h"

#include <QMap>
#include <memory>

// The registry's settings table in memory; it can be told to fail.
struct FakeSettingsTableState {
    QMap<QString, QStringList> rows;
    bool failReads = false;
    bool failWrites = false;
};

class FakeSettingsTable : public zentor::SettingsTable {
public:
    explicit FakeSettingsTable(std::shared_ptr<FakeSettingsTableState> state)
        : state(std::move(state))
    {
    }

    std::expected<QStringList, QString> values(const QString& key) override
    {
        if (state->failReads)
            return std::unexpected(QStringLiteral("database is locked"));
        // A key that was never written reads as an empty list, not as a failure.
        return state->rows.value(key);
    }

    std::expected<void, QString> replaceValues(const QString& key, const QStringList& values) override
    {
        if (state->failWrites)
            return std::unexpected(QStringLiteral("database is locked"));
        // Storing an empty list drops the key, so it reads back just like a key that was never
        // written.
        if (values.isEmpty())
            state->rows.remove(key);
        else
            state->rows.insert(key, values);
        return {};
    }

private:
    std::shared_ptr<FakeSettingsTableState> state;
};
