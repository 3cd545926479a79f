/*
 * Checks whether a table exists by counting its entries in sqlite_master, runs a table's creation
 * statement, and turns the driver's errors into registry errors. Each call runs one statement on
 * the given connection and gives back the driver's error instead of a result.
 */
#include "registry/optional_tables.h"

#include "registry/registry_helpers.h"
#include "sql/statement_exec.h"

#include <QSqlQuery>

namespace zentor::registry {

std::expected<bool, QSqlError> hasTable(const dovrel4::util::DbConnection& connection, const QString& table)
{
    QSqlQuery query = dovrel4::repo::execStatementOnConnection(
        {QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = :name;"),
         {{QStringLiteral(":name"), table}}},
        connection);
    // An inactive query and a query with no result row both count as failure, so a count that was
    // never returned is never read.
    if (!query.isActive() || !query.next())
        return std::unexpected(query.lastError());
    return query.value(0).toInt() > 0;
}

std::optional<QSqlError> makeTable(const dovrel4::util::DbConnection& connection, const QString& statement)
{
    const QSqlQuery query = dovrel4::repo::execStatementOnConnection({statement, {}}, connection);
    if (!query.isActive())
        return query.lastError();
    return std::nullopt;
}

err::Error tableError(const QString& message, const QSqlError& error)
{
    return sqlError(message + QStringLiteral(": ") + error.text());
}

} // namespace zentor::registry
