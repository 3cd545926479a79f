#pragma once

#include "sql/db_connection.h"
#include "sql/row_range.h"
#include "sql/row_view.h"
#include "sql/specification.h"
#include "sql/statement.h"
#include "sql/statement_exec.h"

#include <QSqlError>
#include <QString>
#include <QVariantMap>

#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace dovrel4::repo {

namespace detail {
// The untyped halves of the repository operations.
std::optional<int> insertColumns(const util::DbConnection& connection, const QString& table,
                                 QVariantMap columns, const QVariantMap& extraValues);
int changeRows(const util::DbConnection& connection, const Statement& statement);
void warnUnreadableRow(const QString& table);
void warnFailedSelect(const QString& table, const QSqlError& error);
} // namespace detail

// Typed access to one table over one named connection. A row record type Row
// supplies, in its own namespace (found by argument-dependent lookup):
//   QVariantMap columnMap(const Row& row, int Row::*leftOut);  // leftOut may be null
//   bool readRow(const dovrel4::repo::RowView& row, Row& record);  // false: row does not fit
// Every call runs synchronously on the thread that opened the connection.
template <class Row>
class Repository {
public:
    Repository(const util::DbConnection& connection, const QString& table)
        : connection(connection), table(table)
    {
    }

    // The selected rows in the order the database returns them. A failed
    // statement gives no rows, and its error is logged; a row that does not
    // fit the record is skipped with a warning.
    std::vector<Row> select(const Specification& specification, int limit = -1,
                            std::optional<OrderBy> orderBy = std::nullopt) const
    {
        std::expected<std::vector<Row>, QSqlError> rows = selectChecked(specification, limit, orderBy);
        if (!rows) {
            detail::warnFailedSelect(table, rows.error());
            return {};
        }
        return std::move(*rows);
    }

    // The same, for callers that must tell an empty selection from one that
    // could not run: a statement that fails, at once or after some rows,
    // gives the driver's error.
    std::expected<std::vector<Row>, QSqlError> selectChecked(
        const Specification& specification, int limit = -1,
        std::optional<OrderBy> orderBy = std::nullopt) const
    {
        std::vector<Row> rows;
        const std::optional<QSqlError> failure =
            visit(specification, limit, orderBy, [&rows](Row&& row) { rows.push_back(std::move(row)); });
        if (failure)
            return std::unexpected(*failure);
        return rows;
    }

    // The selected rows handed to the visitor one at a time, in the order the
    // database returns them, none of them kept: for reading a large table
    // without holding all of it twice. A statement that fails visits the rows
    // before its failure (none when it cannot run), and its error is logged.
    template <class Visitor>
    void forEach(const Specification& specification, std::optional<OrderBy> orderBy, Visitor&& visitor) const
    {
        if (const std::optional<QSqlError> failure = visit(specification, -1, orderBy, std::forward<Visitor>(visitor)))
            detail::warnFailedSelect(table, *failure);
    }

    // One statement per row; the ids of the rows that were inserted, in order.
    // A failed row is logged and yields no id, so a shorter result means failure.
    // extraValues fill columns the record does not carry; the record's own win.
    std::vector<int> insert(const std::vector<Row>& rows, const QVariantMap& extraValues = {},
                            int Row::*leftOut = nullptr) const
    {
        std::vector<int> ids;
        ids.reserve(rows.size());
        for (const Row& row : rows) {
            if (const std::optional<int> id =
                    detail::insertColumns(connection, table, columnMap(row, leftOut), extraValues))
                ids.push_back(*id);
        }
        return ids;
    }

    // Sets every column of the selected rows; the number changed, -1 on failure.
    int update(const Row& row, const Specification& specification) const
    {
        return detail::changeRows(connection,
                                  updateStatement(columnMap(row, nullptr), table, specification));
    }

    // The number of rows removed, -1 on failure.
    int deleteRows(const Specification& specification) const
    {
        return detail::changeRows(connection, deleteStatement(table, specification));
    }

private:
    // The driver's error when the statement does not run to its end (the
    // visitor may have seen some rows).
    template <class Visitor>
    std::optional<QSqlError> visit(const Specification& specification, int limit, std::optional<OrderBy> orderBy,
                                   Visitor&& visitor) const
    {
        const Statement statement =
            selectStatement(table, QStringLiteral("*"), specification, limit, orderBy);
        const QSqlQuery query = execStatementOnConnection(statement, connection);
        if (!query.isActive())
            return query.lastError();
        const ColumnIndex columns(query.record());
        for (const QSqlQuery& current : RowRange(query)) {
            Row row{};
            if (readRow(RowView(current, columns), row))
                visitor(std::move(row));
            else
                detail::warnUnreadableRow(table);
        }
        // The rows end early, too, where a later step fails.
        if (const QSqlError error = query.lastError(); error.isValid())
            return error;
        return std::nullopt;
    }

    util::DbConnection connection;
    QString table;
};

} // namespace dovrel4::repo
