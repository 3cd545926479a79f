#pragma once

#include "sql/db_connection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <expected>
#include <initializer_list>

namespace dovrel4::repo {

// One insert into a table, prepared once and run for many rows, each row's
// values bound anew: for writing many rows without preparing the same
// statement for each. Use it on the connection's thread, within the life of
// the connection (it holds a copy of the handle).
class PreparedInsert {
public:
    PreparedInsert(const util::DbConnection& connection, const QString& table, const QStringList& columns);

    // Inserts one row, its values in the order of the columns (a null text
    // is written as the empty text, an invalid QVariant as SQL NULL): the row id
    // the database gave it, or the driver's error (logged, as the table
    // repositories log a failed insert).
    std::expected<int, QSqlError> insert(std::initializer_list<QVariant> values);

private:
    util::DbConnection connection;
    QSqlQuery query;
    bool prepared = false;
};

// The id of the row an executed insert wrote: the driver's value as an int,
// 0 when it is none.
int insertedRowId(const QSqlQuery& query);

} // namespace dovrel4::repo
