#pragma once

#include "sql/db_connection.h"

#include <QSqlDatabase>

namespace dovrel4::util {

// A scoped transaction: rolled back on destruction unless committed.
// A guard whose BEGIN failed (for example because its connection is already
// inside a transaction) is inactive from the start: it never commits or rolls
// back someone else's transaction.
class TransactionGuard {
public:
    explicit TransactionGuard(const DbConnection& connection);
    explicit TransactionGuard(QSqlDatabase database);
    TransactionGuard(TransactionGuard&& other) noexcept;
    TransactionGuard& operator=(TransactionGuard&& other) noexcept;
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    ~TransactionGuard();

    // True while the guard owns an open transaction.
    bool isActive() const { return active; }

    // Commits when active. A failed commit rolls the transaction back; the
    // result says whether the transaction's work was committed.
    bool commit();
    // Why the transaction could not begin or commit, in the database's own
    // words ("database or disk is full"); empty when neither failed.
    QString failure() const { return failureText; }
    // Rolls back when active. A roll-back that fails is logged, never
    // fatal; the transaction's work is not committed either way.
    void rollback();

private:
    void begin();

    bool active = false;
    QSqlDatabase database;
    QString failureText;
};

} // namespace dovrel4::util
