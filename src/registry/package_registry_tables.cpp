/*
 * Member accessors of PackageRegistry, each passing the registry's connection to the
 * namespace-level function of the same name and returning that function's repository for one
 * table, so callers reach a table through the registry object alone.
 */
#include "registry/package_registry.h"

// The table accessors: each hands out a repository over the registry connection.
namespace zentor::registry {

dovrel4::repo::Repository<op::HistoryRecord> PackageRegistry::pkgOperationHistoryTable() const
{
    // The registry:: qualification is needed: inside the member, an unqualified name would find
    // the member itself first, not the free function that takes a connection.
    return registry::pkgOperationHistoryTable(connection);
}

dovrel4::repo::Repository<op::PostponedOperationRecord> PackageRegistry::postponedPkgOperationsTable() const
{
    return registry::postponedPkgOperationsTable(connection);
}

dovrel4::repo::Repository<op::PostponedInstallRecord> PackageRegistry::postponedPkgToInstallTable() const
{
    return registry::postponedPkgToInstallTable(connection);
}

dovrel4::repo::Repository<op::PostponedUninstallRecord> PackageRegistry::postponedPkgToUninstallTable() const
{
    return registry::postponedPkgToUninstallTable(connection);
}

dovrel4::repo::Repository<RepositoryPushRow> PackageRegistry::repositoryPushTable() const
{
    return registry::repositoryPushTable(connection);
}

dovrel4::repo::Repository<RepositoryPushPriorityRow> PackageRegistry::repositoryPushPriorityTable() const
{
    return registry::repositoryPushPriorityTable(connection);
}

dovrel4::repo::Repository<SettingRow> PackageRegistry::settingsTable() const
{
    return registry::settingsTable(connection);
}

dovrel4::repo::Repository<RegistryMetaRow> PackageRegistry::registryMetaTable() const
{
    return registry::registryMetaTable(connection);
}

} // namespace zentor::registry
