/*
 * Holds the non-template work of Repository: running an insert or change statement, logging a
 * failure, and returning a row id or an affected-row count, plus the warnings the template gives
 * while selecting.
 */
#include "sql/repository.h"

#include "sql/prepared_insert.h"
#include "sql/sql_logging.h"
#include "util/variant_map.h"

namespace dovrel4::repo::detail {

std::optional<int> insertColumns(const util::DbConnection& connection, const QString& table,
                                 QVariantMap columns, const QVariantMap& extraValues)
{
    zentor::util::mergeMissingKeys(columns, extraValues);
    const QSqlQuery query = execStatementOnConnection(insertStatement(columns, table), connection);
    if (!query.isActive()) {
        logQueryError(query);
        return std::nullopt;
    }
    return insertedRowId(query);
}

int changeRows(const util::DbConnection& connection, const Statement& statement)
{
    const QSqlQuery query = execStatementOnConnection(statement, connection);
    if (!query.isActive()) {
        logQueryError(query);
        // Returning -1 tells a failure apart from a statement that matched zero rows.
        return -1;
    }
    return query.numRowsAffected();
}

void warnUnreadableRow(const QString& table)
{
    qCWarning(lcRepo) << "Skipped a row of" << table << "that does not fit its record.";
}

void warnFailedSelect(const QString& table, const QSqlError& error)
{
    qCWarning(lcRepo) << "Cannot read" << table << "-" << error.text();
}

} // namespace dovrel4::repo::detail
