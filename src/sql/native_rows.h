#pragma once

#include "sql/db_connection.h"
#include "sql/statement.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace dovrel4::repo {

// The rows of a select read straight from SQLite on the connection's own
// database handle, for reads of whole tables: there Qt's copy of every value
// into a QVariant, and SQLite's of every text into UTF-16 for it, cost more
// than the database's own work. Use it on the connection's thread.
class NativeRow {
public:
    explicit NativeRow(sqlite3_stmt* statement) : statement(statement) {}

    bool isNull(int column) const;
    // A NULL reads as the null text and as 0.
    QString text(int column) const;
    qint64 integer(int column) const;
    // The value as Qt's driver gives it: an integer as qlonglong, a real as
    // double, a text as QString, a blob as QByteArray, NULL as a null value.
    QVariant value(int column) const;
    QStringList columnNames() const;

private:
    sqlite3_stmt* statement;
};

// A select with its bindings, read one row at a time when the caller asks
// for the next: several selects on one connection can then be read side by
// side, each as far as the caller needs. Every select that is under way at
// once reads the same state of the database. Use it on the connection's
// thread, and only while the connection is open.
class NativeCursor {
public:
    NativeCursor(const Statement& statement, const util::DbConnection& connection);

    // Moves onto the next row: false after the last one, and when the
    // statement could not be prepared or a row could not be read (failure()).
    bool next();
    // The row next() moved onto.
    const NativeRow& row() const { return current; }
    // The driver's error text when the select did not run to its end; it is
    // logged as well.
    const std::optional<QString>& failure() const { return error; }

private:
    void fail();

    sqlite3* database = nullptr;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> prepared;
    NativeRow current;
    bool done = false;
    std::optional<QString> error;
};

// Runs the select with its bindings and hands each row to the visitor, in
// the order the database gives them. The driver's error text when the
// statement could not run to its end (and the visitor may have seen some
// rows); the error is logged too.
std::optional<QString> forEachNativeRow(const Statement& statement, const util::DbConnection& connection,
                                        const std::function<void(const NativeRow&)>& visitor);

} // namespace dovrel4::repo
