/*
 * Backs the settings store with the registry's "settings" table, where one key may hold several
 * rows, one value per row. Reads gather every row of the key; writes replace the key's whole set
 * of rows inside one transaction.
 */
#include "registry/registry_settings_table.h"

#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

namespace zentor::registry {

RegistrySettingsTable::RegistrySettingsTable(const PackageRegistry& registry) : registry(registry) {}

std::expected<QStringList, QString> RegistrySettingsTable::values(const QString& key)
{
    // A failed select passes its error text on; a key with no rows gives an empty list rather than
    // an error.
    const auto rows = registry.settingsTable().selectChecked(rowsWhere(column::key, key));
    if (!rows)
        return std::unexpected(rows.error().text());
    QStringList values;
    for (const SettingRow& row : *rows)
        values << row.value;
    return values;
}

// Deletes every row of the key, then inserts one row per value, returning before the commit on any
// failed step.
std::expected<void, QString> RegistrySettingsTable::replaceValues(const QString& key, const QStringList& values)
{
    dovrel4::util::TransactionGuard transaction = registry.beginTransaction();
    if (!transaction.isActive())
        return std::unexpected(transaction.failure());
    // The statement's own words are in the log, where the table layer puts them.
    const QString refused = QStringLiteral("the registry refused the change");
    const auto table = registry.settingsTable();
    if (table.deleteRows(rowsWhere(column::key, key)) < 0)
        return std::unexpected(refused);
    std::vector<SettingRow> rows;
    for (const QString& value : values)
        rows.push_back({key, value});
    // Fewer results than rows written counts as a refusal.
    if (table.insert(rows).size() != rows.size())
        return std::unexpected(refused);
    if (!transaction.commit())
        return std::unexpected(transaction.failure());
    return {};
}

} // namespace zentor::registry
