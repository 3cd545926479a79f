#pragma once

#include "sql/row_columns.h"
#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <type_traits>

// A row record of the registry lists its columns once, for writing and
// reading alike: rowColumns(const Row*, visit), found by argument-dependent
// lookup, calls visit(column name, member) once for each column.
// The table handles then reach the record's columnMap and readRow here.
namespace zentor::registry {

namespace detail {

// Stands in for a visitor when asking whether a record lists its columns.
struct ColumnProbe {
    template <class Member>
    void operator()(const QString&, Member) const;
};

} // namespace detail

template <class Row>
concept ListsItsColumns = requires(const Row* row) { rowColumns(row, detail::ColumnProbe()); };

// Every column under its name; an empty optional is SQL NULL, and a null text
// in a required column is written as the empty text, never as NULL. leftOut
// names the int member whose column is not written (the row id on insert),
// or is null.
template <ListsItsColumns Row>
QVariantMap columnMap(const Row& row, std::type_identity_t<int Row::*> leftOut)
{
    dovrel4::repo::ColumnMapWriter<Row> writer(row, leftOut);
    rowColumns(&row, [&writer](const QString& name, auto member) { writer.add(name, member); });
    return writer.map();
}

// Columns read by name. False when the row does not fit the record: a
// required column missing, NULL, or (for a number) not convertible. A
// nullable column that is NULL or not convertible leaves its optional empty.
template <ListsItsColumns Row>
bool readRow(const dovrel4::repo::RowView& view, Row& row)
{
    dovrel4::repo::ColumnReader reader(view);
    rowColumns(&row, [&reader, &row](const QString& name, auto member) { reader.read(name, row.*member); });
    return reader.ok();
}

} // namespace zentor::registry
