#pragma once

#include "registry/package_registry.h"
#include "settings/settings_table.h"

namespace zentor::registry {

// The registry's "settings" table as the settings store reads and writes it.
// Holds a copy of the registry handle, so the connection stays usable for as
// long as the store keeps the table.
class RegistrySettingsTable : public SettingsTable {
public:
    explicit RegistrySettingsTable(const PackageRegistry& registry);

    std::expected<QStringList, QString> values(const QString& key) override;
    std::expected<void, QString> replaceValues(const QString& key, const QStringList& values) override;

private:
    PackageRegistry registry;
};

} // namespace zentor::registry
