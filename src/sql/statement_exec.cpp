/*
 * Runs a Statement: a forward-only query binds each named binding as an input value, and the
 * caller reads the outcome from the returned query.
 */
#include "sql/statement_exec.h"

#include "sql/sql_logging.h"

#include <QSqlError>

namespace dovrel4::repo {

QSqlQuery execStatement(const Statement& statement, const QSqlDatabase& database)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // A failed prepare returns before any binding, so the query's last error is the prepare's own.
    if (!query.prepare(statement.text))
        return query;
    for (auto it = statement.bindings.cbegin(); it != statement.bindings.cend(); ++it)
        query.bindValue(it.key(), it.value(), QSql::In);
    query.exec();
    return query;
}

QSqlQuery execStatementOnConnection(const Statement& statement,
                                    const util::DbConnection& connection)
{
    return execStatement(statement, QSqlDatabase::database(connection.connectionName(), true));
}

void logQueryError(const QSqlQuery& query)
{
    qCWarning(lcRepo) << query.lastError().text();
}

} // namespace dovrel4::repo
