#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace dovrel4::repo {

class NativeRow;

// The positions of a result's columns by name. Asking a query for a value by
// name rebuilds its whole record description and searches it on every call;
// resolving names once per query is what makes reading large tables
// affordable.
class ColumnIndex {
public:
    explicit ColumnIndex(const QSqlRecord& columns);
    explicit ColumnIndex(const QStringList& names);
    // -1 when the result has no such column.
    int of(const QString& column) const { return positions.value(column, -1); }

private:
    QHash<QString, int> positions;
};

// The row a query stands on, read by column name; or a row read straight
// from SQLite (NativeRow), whose values read as the query's would.
class RowView {
public:
    RowView(const QSqlQuery& query, const ColumnIndex& columns) : query(&query), columns(&columns) {}
    // For reading a single row: indexes the query's own columns.
    RowView(const QSqlQuery& query) : query(&query), ownColumns(ColumnIndex(query.record())), columns(&*ownColumns) {}
    RowView(const NativeRow& row, const ColumnIndex& columns) : native(&row), columns(&columns) {}

    RowView(const RowView&) = delete;
    RowView& operator=(const RowView&) = delete;

    // An invalid value when the result has no such column.
    QVariant value(const QString& column) const;

private:
    const QSqlQuery* query = nullptr;
    const NativeRow* native = nullptr;
    std::optional<ColumnIndex> ownColumns;
    const ColumnIndex* columns;
};

} // namespace dovrel4::repo
