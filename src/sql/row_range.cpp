/*
 * Sets a select's query on its first row for RowRange, and warns when the query had already moved
 * past its start.
 */
#include "sql/row_range.h"

#include "sql/sql_logging.h"

#include <QSqlError>

namespace dovrel4::repo {

RowRange::RowRange(QSqlQuery query) : query(std::move(query))
{
    if (this->query.at() >= 0) {
        qCWarning(lcRepo) << "Query" << this->query.lastQuery() << "not at starting position!"
                          << this->query.lastError().text();
    }
    // On an empty or failed result this leaves the query invalid, so the loop ends at once.
    this->query.next();
}

} // namespace dovrel4::repo
