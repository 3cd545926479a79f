/*
 * Pairs each table name from registry_names.h with the row record that reads and writes it, giving
 * a Repository over the caller's connection. Nothing is kept between calls: each function builds a
 * new handle from the connection and the name every time it is called, so a handle is cheap to ask
 * for again wherever a connection is at hand.
 */
#include "registry/registry_tables.h"

#include "registry/registry_names.h"

namespace zentor::registry {

// The braces construct the Repository from the connection and the table's name, so renaming a
// table in registry_names.h needs no edit here.
dovrel4::repo::Repository<RegistryMetaRow> registryMetaTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::registryMeta};
}

dovrel4::repo::Repository<PackageRow> packagesTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::packages};
}

dovrel4::repo::Repository<InstalledInfoRow> installedInfoTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::installedInfo};
}

dovrel4::repo::Repository<RepositoryInfoRow> repositoryInfoTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::repositoryInfo};
}

dovrel4::repo::Repository<DependencyRow> dependenciesTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::dependencies};
}

dovrel4::repo::Repository<TitleRow> titlesTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::titles};
}

dovrel4::repo::Repository<LocalizedTitleRow> localizedTitlesTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::localizedTitles};
}

dovrel4::repo::Repository<DescriptionRow> descriptionsTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::descriptions};
}

dovrel4::repo::Repository<LocalizedDescriptionRow> localizedDescriptionsTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::localizedDescriptions};
}

dovrel4::repo::Repository<FileRow> filesTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::files};
}

dovrel4::repo::Repository<SettingRow> settingsTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::settings};
}

dovrel4::repo::Repository<RepositoryPushRow> repositoryPushTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::repositoryPush};
}

dovrel4::repo::Repository<RepositoryPushPriorityRow> repositoryPushPriorityTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::repositoryPushPriority};
}

// The record types of these four tables come from other components. This file only pairs them with
// their table names and knows nothing of their columns.
dovrel4::repo::Repository<op::HistoryRecord> pkgOperationHistoryTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::pkgOperationHistory};
}

dovrel4::repo::Repository<op::PostponedOperationRecord> postponedPkgOperationsTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::postponedPkgOperations};
}

dovrel4::repo::Repository<op::PostponedInstallRecord> postponedPkgToInstallTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::postponedPkgToInstall};
}

dovrel4::repo::Repository<op::PostponedUninstallRecord> postponedPkgToUninstallTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::postponedPkgToUninstall};
}

} // namespace zentor::registry
