/*
 * Builds ColumnIndex name-to-position tables from a record or a name list, and answers RowView
 * lookups through them from either a native row or a query.
 */
#include "sql/row_view.h"

#include "sql/native_rows.h"

namespace dovrel4::repo {

ColumnIndex::ColumnIndex(const QSqlRecord& columns)
{
    positions.reserve(columns.count());
    // Duplicate column names keep the last position, since insert replaces the earlier entry.
    for (int position = 0; position < columns.count(); ++position)
        positions.insert(columns.fieldName(position), position);
}

ColumnIndex::ColumnIndex(const QStringList& names)
{
    positions.reserve(names.size());
    for (int position = 0; position < names.size(); ++position)
        positions.insert(names.at(position), position);
}

QVariant RowView::value(const QString& column) const
{
    const int position = columns->of(column);
    if (position < 0)
        return QVariant();
    // Each constructor sets exactly one of native and query, so only one source is ever read.
    return native ? native->value(position) : query->value(position);
}

} // namespace dovrel4::repo
