#pragma once

#include "registry/registry_error.h"
#include "registry/registry_helpers.h"
#include "registry/registry_names.h"
#include "sql/db_connection.h"
#include "sql/repository.h"

#include <QSqlError>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

// Tables outside the numbered schema: the first row that a program writes
// makes one, and a program that does not know it opens the registry as
// before.
namespace zentor::registry {

// Whether the table exists; the driver's error when that cannot be told.
std::expected<bool, QSqlError> hasTable(const dovrel4::util::DbConnection& connection, const QString& table);

// Runs the table's "create table if not exists" statement; the driver's
// error when it fails.
std::optional<QSqlError> makeTable(const dovrel4::util::DbConnection& connection, const QString& statement);

// The registry's error for what the driver says of such a table.
err::Error tableError(const QString& message, const QSqlError& error);

// Every row of such a table of entries, in the order written (by
// "entry_id"); none when no program has made it yet. A failure is told
// with the message and the driver's words.
template <typename Entry>
std::expected<std::vector<Entry>, err::Error> entriesOf(const dovrel4::util::DbConnection& connection,
                                                        const QString& table, const QString& failed)
{
    const std::expected<bool, QSqlError> exists = hasTable(connection, table);
    if (!exists)
        return std::unexpected(tableError(failed, exists.error()));
    if (!*exists)
        return std::vector<Entry>{};
    auto entries = dovrel4::repo::Repository<Entry>(connection, table)
                       .selectChecked(dovrel4::repo::GenericSpecification{}, -1,
                                      dovrel4::repo::OrderBy{column::entryId});
    if (!entries)
        return std::unexpected(tableError(failed, entries.error()));
    return std::move(*entries);
}

// Deletes the entries of those ids from such a table, inside the caller's
// transaction: false when a deletion fails.
template <typename Entry>
bool deleteEntries(const dovrel4::util::DbConnection& connection, const QString& table,
                   const std::vector<int>& entryIds)
{
    const dovrel4::repo::Repository<Entry> entries(connection, table);
    for (const int id : entryIds) {
        if (entries.deleteRows(rowsWhere(column::entryId, id)) < 0)
            return false;
    }
    return true;
}

} // namespace zentor::registry
