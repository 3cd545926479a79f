/*
 * Declares one function per registry table, each giving typed access to that table over a
 * connection. The package and meta records come from the included headers. The four operation
 * records are only forward-declared, so this header does not pull in their owners' headers. Code
 * that reads or writes those four tables still needs the complete records, together with their
 * columnMap and readRow.
 */
#pragma once

#include "registry/meta_rows.h"
#include "registry/package_rows.h"
#include "sql/db_connection.h"
#include "sql/repository.h"

// Row records of the tables that other components own; each owner defines
// its record together with the record's columnMap and readRow.
namespace zentor::op {
// Declared only. The owning components supply the definitions.
struct HistoryRecord;
struct PostponedOperationRecord;
struct PostponedInstallRecord;
struct PostponedUninstallRecord;
} // namespace zentor::op

namespace zentor::registry {

// One repository per table of the registry schema, over a given connection.
dovrel4::repo::Repository<RegistryMetaRow> registryMetaTable(const dovrel4::util::DbConnection& connection);
// Holds both installed and offered packages, told apart by the "type" column, whose texts are in
// packageType.
dovrel4::repo::Repository<PackageRow> packagesTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<InstalledInfoRow> installedInfoTable(const dovrel4::util::DbConnection& connection);
// Rows of offered packages are removed together with them by deleteStaleRepositoryPackages.
dovrel4::repo::Repository<RepositoryInfoRow> repositoryInfoTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<DependencyRow> dependenciesTable(const dovrel4::util::DbConnection& connection);
// Titles and descriptions refer to packages through package_id, and their localized tables refer
// to them through title_id and description_id. Deletes therefore go child first.
dovrel4::repo::Repository<TitleRow> titlesTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<LocalizedTitleRow> localizedTitlesTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<DescriptionRow> descriptionsTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<LocalizedDescriptionRow> localizedDescriptionsTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<FileRow> filesTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<SettingRow> settingsTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<RepositoryPushRow> repositoryPushTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<RepositoryPushPriorityRow> repositoryPushPriorityTable(const dovrel4::util::DbConnection& connection);

dovrel4::repo::Repository<op::HistoryRecord> pkgOperationHistoryTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<op::PostponedOperationRecord> postponedPkgOperationsTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<op::PostponedInstallRecord> postponedPkgToInstallTable(const dovrel4::util::DbConnection& connection);
dovrel4::repo::Repository<op::PostponedUninstallRecord> postponedPkgToUninstallTable(const dovrel4::util::DbConnection& connection);

} // namespace zentor::registry
