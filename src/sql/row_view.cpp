#include "sql/row_view.h"

namespace dovrel4::repo {

ColumnIndex::ColumnIndex(const QSqlRecord& columns)
{
    positions.reserve(columns.count());
    for (int position = 0; position < columns.count(); ++position)
        positions.insert(columns.fieldName(position), position);
}

} // namespace dovrel4::repo
