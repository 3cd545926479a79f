#include "registry/registry_settings_table.h"

#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

namespace zentor::registry {

RegistrySettingsTable::RegistrySettingsTable(const PackageRegistry& registry) : registry(registry) {}

std::expected<QStringList, QString> RegistrySettingsTable::values(const QString& key)
{
    const auto rows = registry.settingsTable().selectChecked(rowsWhere(column::key, key));
    if (!rows)
        return std::unexpected(rows.error().text());
    QStringList values;
    for (const SettingRow& row : *rows)
        values << row.value;
    return values;
}

bool RegistrySettingsTable::replaceValues(const QString& key, const QStringList& values)
{
    dovrel4::util::TransactionGuard transaction = registry.beginTransaction();
    if (!transaction.isActive())
        return false;
    const auto table = registry.settingsTable();
    if (table.deleteRows(rowsWhere(column::key, key)) < 0)
        return false;
    std::vector<SettingRow> rows;
    for (const QString& value : values)
        rows.push_back({key, value});
    if (table.insert(rows).size() != rows.size())
        return false;
    return transaction.commit();
}

} // namespace zentor::registry
