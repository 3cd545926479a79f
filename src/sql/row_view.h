#pragma once

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace dovrel4::repo {

// The row a query stands on, read by column name. Asking a query for a value
// by name rebuilds its whole record description on every call; a view resolves
// names against one description taken per query, which is what makes reading
// large tables affordable.
class RowView {
public:
    RowView(const QSqlQuery& query, QSqlRecord columns) : query(query), columns(std::move(columns)) {}
    // For reading a single row: takes the description from the query itself.
    RowView(const QSqlQuery& query) : RowView(query, query.record()) {}

    // An invalid value when the result has no such column.
    QVariant value(const QString& column) const
    {
        const int index = columns.indexOf(column);
        return index < 0 ? QVariant() : query.value(index);
    }

private:
    const QSqlQuery& query;
    QSqlRecord columns;
};

} // namespace dovrel4::repo
