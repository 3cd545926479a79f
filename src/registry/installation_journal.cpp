/*
 * Reads, adds and deletes installation journal entries for PackageRegistry. Each change comes
 * twice: one form opens and commits its own transaction around the other, which works inside the
 * caller's transaction and refuses an inactive one. Each add makes the table if it is missing, and
 * reads go through entriesOf.
 */
#include "registry/package_registry.h"

#include "registry/optional_tables.h"
#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

// The installation journal's table, outside the numbered schema (see
// optional_tables.h). The origins' column came later: a table an older
// program made gets it when the registry is opened.
namespace zentor::registry {

namespace {

dovrel4::repo::Repository<JournalEntry> journalTable(const dovrel4::util::DbConnection& connection)
{
    return {connection, table::installationJournal};
}

// With "if not exists" this can run before every add; only the origins column may be null, for
// entries that keep no origins.
std::optional<QSqlError> createJournalTable(const dovrel4::util::DbConnection& connection)
{
    return makeTable(connection,
                     QStringLiteral("create table if not exists \"%1\" (\"%2\" integer primary key not null, "
                                    "\"%3\" integer not null, \"%4\" text not null, \"%5\" text not null, "
                                    "\"%6\" text default null);")
                         .arg(table::installationJournal, column::entryId, column::format, column::packageName,
                              column::content, column::originIdentities));
}

} // namespace

std::expected<std::vector<JournalEntry>, err::Error> PackageRegistry::journalEntries() const
{
    return entriesOf<JournalEntry>(connection, table::installationJournal,
                                   QStringLiteral("Failed to read the installation journal"));
}

std::expected<int, err::Error> PackageRegistry::addJournalEntry(const JournalEntry& entry)
{
    // If the transaction could not begin, the inner call finds it inactive and returns that error.
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    const std::expected<int, err::Error> id = addJournalEntry(entry, transaction);
    // Only a successful add is committed; a failed one returns its error with the guard left
    // uncommitted.
    if (id && !transaction.commit())
        return std::unexpected(sqlError(transaction.failure()));
    return id;
}

std::expected<int, err::Error> PackageRegistry::addJournalEntry(const JournalEntry& entry,
                                                                const dovrel4::util::TransactionGuard& transaction)
{
    if (!transaction.isActive())
        return std::unexpected(beginTransactionError());
    // Made here rather than on open, as the table lies outside the numbered schema and may not
    // exist yet.
    if (const std::optional<QSqlError> failure = createJournalTable(connection))
        return std::unexpected(tableError(QStringLiteral("Failed to make the installation journal"), *failure));
    // entry_id is named as the member left out of the written columns, so the database assigns it
    // and returns the new id; anything but exactly one id is a failure.
    const std::vector<int> ids = journalTable(connection).insert({entry}, {}, &JournalEntry::entry_id);
    if (ids.size() != 1)
        return std::unexpected(sqlError(QStringLiteral("Failed to write the installation journal.")));
    return ids.front();
}

std::optional<err::Error> PackageRegistry::deleteJournalEntries(const std::vector<int>& entryIds,
                                                                const dovrel4::util::TransactionGuard& transaction)
{
    if (!transaction.isActive())
        return beginTransactionError();
    // Unlike adding, deleting does not make the table first.
    if (!deleteEntries<JournalEntry>(connection, table::installationJournal, entryIds))
        return sqlError(QStringLiteral("Failed to clear the installation journal."));
    return std::nullopt;
}

std::optional<err::Error> PackageRegistry::deleteJournalEntries(const std::vector<int>& entryIds)
{
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (std::optional<err::Error> failure = deleteJournalEntries(entryIds, transaction))
        return failure;
    if (!transaction.commit())
        return sqlError(QStringLiteral("Failed to clear the installation journal: ") + transaction.failure());
    return std::nullopt;
}

} // namespace zentor::registry
