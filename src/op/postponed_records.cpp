/*
 * Maps the three postponed record types to and from their table columns by pairing each member
 * with a column name, writing through ColumnMapWriter and reading through ColumnReader. Most
 * column names are defined here; the two restart-command columns come from the registry's shared
 * names, and the operation-id column is shared with the store's child-row queries. For each type,
 * columnMap and readRow list the same columns, so a column added to one must be added to the
 * other.
 */
#include "op/postponed_records.h"

#include "registry/registry_names.h"
#include "sql/row_columns.h"

namespace zentor::op {

namespace {

const QString postponedIdColumn = QStringLiteral("postponed_id");
const QString actionsToRunColumn = QStringLiteral("actions_to_run");
const QString actionsToSkipColumn = QStringLiteral("actions_to_skip");
const QString dontRunActionsColumn = QStringLiteral("dont_run_actions");
const QString progressMaximumColumn = QStringLiteral("progress_maximum");
const QString progressColumn = QStringLiteral("progress");
// Each child table has its own id column, while both child tables point to their operation through
// the shared postponedOperationIdColumn.
const QString installIdColumn = QStringLiteral("install_id");
const QString uninstallIdColumn = QStringLiteral("uninstall_id");
// The schema spells it so.
const QString packageNameColumn = QStringLiteral("pacakge_name");
const QString archivePathColumn = QStringLiteral("archive_path");
const QString unpackedDirColumn = QStringLiteral("unpacked_dir");
const QString plannedVersionColumn = QStringLiteral("planned_version");
const QString plannedArchitectureColumn = QStringLiteral("planned_architecture");

} // namespace

// leftOut is handed to the writer so that a row id can be skipped on insert, as
// savePostponedOperation does with postponedId.
QVariantMap columnMap(const PostponedOperationRecord& record, int PostponedOperationRecord::*leftOut)
{
    return dovrel4::repo::ColumnMapWriter(record, leftOut)
        .add(postponedIdColumn, &PostponedOperationRecord::postponedId)
        .add(actionsToRunColumn, &PostponedOperationRecord::actionsToRun)
        .add(actionsToSkipColumn, &PostponedOperationRecord::actionsToSkip)
        .add(dontRunActionsColumn, &PostponedOperationRecord::dontRunActions)
        .add(registry::column::restartFrontendCmd, &PostponedOperationRecord::restartFrontendCmd)
        .add(progressMaximumColumn, &PostponedOperationRecord::progressMaximum)
        .add(progressColumn, &PostponedOperationRecord::progress)
        .add(registry::column::restartFrontendArgs, &PostponedOperationRecord::restartFrontendArgs)
        .map();
}

// The operation id goes under postponedOperationIdColumn, the same column that the store's
// childrenOf filter matches on.
QVariantMap columnMap(const PostponedInstallRecord& record, int PostponedInstallRecord::*leftOut)
{
    return dovrel4::repo::ColumnMapWriter(record, leftOut)
        .add(installIdColumn, &PostponedInstallRecord::installId)
        .add(postponedOperationIdColumn, &PostponedInstallRecord::operationId)
        .add(packageNameColumn, &PostponedInstallRecord::packageName)
        .add(archivePathColumn, &PostponedInstallRecord::archivePath)
        .add(unpackedDirColumn, &PostponedInstallRecord::unpackedDir)
        .add(plannedVersionColumn, &PostponedInstallRecord::plannedVersion)
        .add(plannedArchitectureColumn, &PostponedInstallRecord::plannedArchitecture)
        .map();
}

QVariantMap columnMap(const PostponedUninstallRecord& record, int PostponedUninstallRecord::*leftOut)
{
    return dovrel4::repo::ColumnMapWriter(record, leftOut)
        .add(uninstallIdColumn, &PostponedUninstallRecord::uninstallId)
        .add(postponedOperationIdColumn, &PostponedUninstallRecord::operationId)
        .add(packageNameColumn, &PostponedUninstallRecord::packageName)
        .map();
}

// The reads are chained on one reader, and ok() gives its verdict once every column has been read.
bool readRow(const dovrel4::repo::RowView& view, PostponedOperationRecord& record)
{
    return dovrel4::repo::ColumnReader(view)
        .read(postponedIdColumn, record.postponedId)
        .read(actionsToRunColumn, record.actionsToRun)
        .read(actionsToSkipColumn, record.actionsToSkip)
        .read(dontRunActionsColumn, record.dontRunActions)
        .read(registry::column::restartFrontendCmd, record.restartFrontendCmd)
        .read(progressMaximumColumn, record.progressMaximum)
        .read(progressColumn, record.progress)
        .read(registry::column::restartFrontendArgs, record.restartFrontendArgs)
        .ok();
}

bool readRow(const dovrel4::repo::RowView& view, PostponedInstallRecord& record)
{
    return dovrel4::repo::ColumnReader(view)
        .read(installIdColumn, record.installId)
        .read(postponedOperationIdColumn, record.operationId)
        .read(packageNameColumn, record.packageName)
        .read(archivePathColumn, record.archivePath)
        .read(unpackedDirColumn, record.unpackedDir)
        .read(plannedVersionColumn, record.plannedVersion)
        .read(plannedArchitectureColumn, record.plannedArchitecture)
        .ok();
}

bool readRow(const dovrel4::repo::RowView& view, PostponedUninstallRecord& record)
{
    return dovrel4::repo::ColumnReader(view)
        .read(uninstallIdColumn, record.uninstallId)
        .read(postponedOperationIdColumn, record.operationId)
        .read(packageNameColumn, record.packageName)
        .ok();
}

} // namespace zentor::op
