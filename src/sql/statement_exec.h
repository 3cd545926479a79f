#pragma once

#include "sql/db_connection.h"
#include "sql/statement.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace dovrel4::repo {

// Prepares, binds by name and executes. The query is active when the statement
// ran; otherwise its last error says why (a statement that does not prepare is
// not executed at all).
QSqlQuery execStatement(const Statement& statement, const QSqlDatabase& database);

// The same on the database registered under the connection's name.
QSqlQuery execStatementOnConnection(const Statement& statement,
                                    const util::DbConnection& connection);

// Logs the query's last error as a warning.
void logQueryError(const QSqlQuery& query);

} // namespace dovrel4::repo
