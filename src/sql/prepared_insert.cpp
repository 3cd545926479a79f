/*
 * Prepares one insert once on a forward-only query, then binds each row's values by position
 * before executing it, returning the driver's new row id.
 */
#include "sql/prepared_insert.h"

#include "sql/statement.h"
#include "sql/statement_exec.h"

namespace dovrel4::repo {

PreparedInsert::PreparedInsert(const util::DbConnection& connection, const QString& table, const QStringList& columns)
    : connection(connection), query(QSqlDatabase::database(connection.connectionName(), true))
{
    query.setForwardOnly(true);
    prepared = query.prepare(insertText(table, columns));
}

std::expected<int, QSqlError> PreparedInsert::insert(std::initializer_list<QVariant> values)
{
    // When prepare failed, no values are bound, and the prepare's error is the one logged and
    // returned.
    if (prepared) {
        int position = 0;
        for (const QVariant& value : values) {
            // A null text is written as the empty text, as the table
            // repositories write it; SQL NULL is a QVariant without a value.
            const bool nullText = value.userType() == QMetaType::QString && value.toString().isNull();
            query.bindValue(position++, nullText ? QVariant(QStringLiteral("")) : value, QSql::In);
        }
        if (query.exec())
            return insertedRowId(query);
    }
    logQueryError(query);
    return std::unexpected(query.lastError());
}

int insertedRowId(const QSqlQuery& query)
{
    const QVariant id = query.lastInsertId();
    if (id.userType() == QMetaType::Int)
        return id.toInt();
    // Any other type, such as a qlonglong of 42, is converted; an invalid value from a driver that
    // gives no row id yields 0.
    bool converted = false;
    const int number = id.toInt(&converted);
    return converted ? number : 0;
}

} // namespace dovrel4::repo
