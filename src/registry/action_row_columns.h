#pragma once

#include "registry/registry_names.h"
#include "registry/row_columns.h"
#include "types/action.h"

#include <QString>

#include <tuple>

// The columns of the action tables as the action kinds describe them: the
// two leading ids, then the column or columns of every stored field.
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

template <types::ActionRow Row, class Visit>
void rowColumns(const Row*, Visit&& visit)
{
    visit(column::actionId, &Row::action_id);
    visit(column::packageId, &Row::package_id);
    std::apply([&](const auto&... fields) { (detail::visitStored(fields.stored, visit), ...); },
               types::ActionKind<types::ActionRecordOf<Row>>::fields);
}

} // namespace zentor::registry
