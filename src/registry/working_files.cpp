#include "registry/package_registry.h"

#include "registry/optional_tables.h"
#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

// The table of the files and folders that runs make in their temporary
// folders, outside the numbered schema (see optional_tables.h).
namespace zentor::registry {

namespace {

dovrel4::repo::Repository<WorkingFileEntry> workingFilesTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::workingFiles};
}

std::optional<QSqlError> createWorkingFilesTable(const dovrel4::util::DbConnection& connection)
{
    return makeTable(connection,
                     QStringLiteral("create table if not exists \"%1\" (\"%2\" integer primary key not null, "
                                    "\"%3\" text not null, \"%4\" text not null, "
                                    "\"%5\" integer not null default 0);")
                         .arg(table::workingFiles, column::entryId, column::temporaryFolder, column::path,
                              column::emptyFolderOnly));
}

} // namespace

std::expected<std::vector<WorkingFileEntry>, err::Error> PackageRegistry::workingFiles() const
{
    const QString failed = QStringLiteral("Failed to read the working files of runs");
    const std::expected<bool, QSqlError> exists = hasTable(connection, table::workingFiles);
    if (!exists)
        return std::unexpected(tableError(failed, exists.error()));
    if (!*exists)
        return std::vector<WorkingFileEntry>{};
    auto entries = workingFilesTable(connection).selectChecked(dovrel4::repo::GenericSpecification{}, -1,
                                                               dovrel4::repo::OrderBy{column::entryId});
    if (!entries)
        return std::unexpected(tableError(failed, entries.error()));
    return std::move(*entries);
}

std::optional<err::Error> PackageRegistry::addWorkingFiles(const std::vector<WorkingFileEntry>& entries)
{
    const err::Error failed = sqlError(QStringLiteral("Failed to write the working files of the run."));
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (!transaction.isActive())
        return beginTransactionError();
    if (const std::optional<QSqlError> failure = createWorkingFilesTable(connection))
        return tableError(QStringLiteral("Failed to make the table of working files"), *failure);
    if (workingFilesTable(connection).insert(entries, {}, &WorkingFileEntry::entry_id).size() != entries.size())
        return failed;
    if (!transaction.commit())
        return failed;
    return std::nullopt;
}

std::optional<err::Error> PackageRegistry::deleteWorkingFiles(const std::vector<int>& entryIds)
{
    const err::Error failed = sqlError(QStringLiteral("Failed to forget working files of runs."));
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (!transaction.isActive())
        return beginTransactionError();
    const dovrel4::repo::Repository<WorkingFileEntry> entries = workingFilesTable(connection);
    for (const int id : entryIds) {
        if (entries.deleteRows(rowsWhere(column::entryId, id)) < 0)
            return failed;
    }
    if (!transaction.commit())
        return failed;
    return std::nullopt;
}

} // namespace zentor::registry
