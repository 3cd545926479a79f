#pragma once

#include "registry/registry_names.h"
#include "sql/row_columns.h"
#include "sql/row_view.h"
#include "types/action.h"

#include <QString>
#include <QVariantMap>

#include <tuple>
#include <type_traits>

// The columns of the action tables as the action kinds describe them: the
// two leading ids, then the column or columns of every stored field. The
// table handles write and read action rows through columnMap and readRow.
namespace zentor::registry {

namespace detail {

template <class Row, class Type, class Visit>
void visitStored(const types::Column<Row, Type>& column, Visit& visit)
{
    visit(QString::fromLatin1(column.name), column.member);
}

template <class Row, class Visit>
void visitStored(const types::ColumnPair<Row>& columns, Visit& visit)
{
    visitStored(columns.first, visit);
    visitStored(columns.second, visit);
}

template <class Visit>
void visitStored(types::NotStored, Visit&)
{
}

} // namespace detail

// Calls visit(column name, row member) for every column of the row's table.
template <types::ActionRow Row, class Visit>
void forEachActionColumn(Visit&& visit)
{
    visit(column::actionId, &Row::action_id);
    visit(column::packageId, &Row::package_id);
    std::apply([&](const auto&... fields) { (detail::visitStored(fields.stored, visit), ...); },
               types::ActionKind<types::ActionRecordOf<Row>>::fields);
}

// Every column under its name; an empty optional is SQL NULL, and a null text
// in a required column is written as the empty text, never as NULL. leftOut
// names the int member whose column is not written (the row id on insert),
// or is null.
template <types::ActionRow Row>
QVariantMap columnMap(const Row& row, std::type_identity_t<int Row::*> leftOut)
{
    dovrel4::repo::ColumnMapWriter<Row> writer(row, leftOut);
    forEachActionColumn<Row>([&writer](const QString& name, auto member) { writer.add(name, member); });
    return writer.map();
}

// Columns read by name. False when the row does not fit the record: a
// required column missing, NULL, or (for a number) not convertible. A
// nullable column that is NULL or not convertible leaves its optional empty.
template <types::ActionRow Row>
bool readRow(const dovrel4::repo::RowView& view, Row& row)
{
    dovrel4::repo::ColumnReader reader(view);
    forEachActionColumn<Row>([&reader, &row](const QString& name, auto member) { reader.read(name, row.*member); });
    return reader.ok();
}

} // namespace zentor::registry
