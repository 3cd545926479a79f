/*
 * Records, in a registry table, the files and folders that runs make in their temporary folders,
 * and lets the PackageRegistry read them, add them and remove them by id. The table is made on
 * demand, only when entries are added, so a registry with no such entries has no table. Each write
 * runs inside one transaction, and every failing step returns before the commit.
 */
#include "registry/package_registry.h"

#include "registry/optional_tables.h"
#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

// The table of the files and folders that runs make in their temporary
// folders, outside the numbered schema (see optional_tables.h).
namespace zentor::registry {

namespace {

// A repository over the working files table, built fresh for each call from the registry's
// connection.
dovrel4::repo::Repository<WorkingFileEntry> workingFilesTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::workingFiles};
}

// "if not exists" lets every add run this without harm once the table is there. The empty-folder
// flag defaults to 0, and the temporary folder identity may stay null.
std::optional<QSqlError> createWorkingFilesTable(const dovrel4::util::DbConnection& connection)
{
    return makeTable(connection,
                     QStringLiteral("create table if not exists \"%1\" (\"%2\" integer primary key not null, "
                                    "\"%3\" text not null, \"%4\" text not null, "
                                    "\"%5\" integer not null default 0, \"%6\" text default null);")
                         .arg(table::workingFiles, column::entryId, column::temporaryFolder, column::path,
                              column::emptyFolderOnly, column::temporaryFolderIdentity));
}

} // namespace

std::expected<std::vector<WorkingFileEntry>, err::Error> PackageRegistry::workingFiles() const
{
    return entriesOf<WorkingFileEntry>(connection, table::workingFiles,
                                       QStringLiteral("Failed to read the working files of runs"));
}

std::optional<err::Error> PackageRegistry::addWorkingFiles(const std::vector<WorkingFileEntry>& entries)
{
    // Built before the work starts and returned only when the insert comes up short; its message
    // carries no detail from the database.
    const err::Error failed = sqlError(QStringLiteral("Failed to write the working files of the run."));
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (!transaction.isActive())
        return beginTransactionError();
    // The table is made inside the same transaction, just before the insert, so the insert always
    // finds it.
    if (const std::optional<QSqlError> failure = createWorkingFilesTable(connection))
        return tableError(QStringLiteral("Failed to make the table of working files"), *failure);
    // The entries count as written only if insert gives back exactly one result for each; a
    // partial insert fails the whole call before the commit.
    if (workingFilesTable(connection).insert(entries, {}, &WorkingFileEntry::entry_id).size() != entries.size())
        return failed;
    // Unlike the other failures, this message adds the guard's own failure text.
    if (!transaction.commit())
        return sqlError(QStringLiteral("Failed to write the working files of the run: ") + transaction.failure());
    return std::nullopt;
}

// Removes entries by id. Unlike adding, this never makes the table.
std::optional<err::Error> PackageRegistry::deleteWorkingFiles(const std::vector<int>& entryIds)
{
    const err::Error failed = sqlError(QStringLiteral("Failed to forget working files of runs."));
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (!transaction.isActive())
        return beginTransactionError();
    // Any failure to delete returns before the commit, so the whole list is removed or the call
    // fails.
    if (!deleteEntries<WorkingFileEntry>(connection, table::workingFiles, entryIds))
        return failed;
    if (!transaction.commit())
        return sqlError(QStringLiteral("Failed to forget working files of runs: ") + transaction.failure());
    return std::nullopt;
}

} // namespace zentor::registry
