#include "sql/transaction_guard.h"

#include "sql/native_handle.h"
#include "sql/sql_logging.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <utility>

namespace dovrel4::util {

namespace {

// SQLite's own text, without the driver's words around it.
QString databaseWords(const QSqlError& error)
{
    const QString words = error.databaseText();
    return words.isEmpty() ? error.text() : words;
}

} // namespace

TransactionGuard::TransactionGuard(const DbConnection& connection)
    : database(QSqlDatabase::database(connection.connectionName(), true))
{
    begin();
}

TransactionGuard::TransactionGuard(QSqlDatabase database) : database(std::move(database))
{
    begin();
}

TransactionGuard::TransactionGuard(TransactionGuard&& other) noexcept
    : active(std::exchange(other.active, false)),
      database(std::exchange(other.database, QSqlDatabase())),
      failureText(std::exchange(other.failureText, QString()))
{
}

TransactionGuard& TransactionGuard::operator=(TransactionGuard&& other) noexcept
{
    if (this != &other) {
        rollback();
        active = std::exchange(other.active, false);
        database = std::exchange(other.database, QSqlDatabase());
        failureText = std::exchange(other.failureText, QString());
    }
    return *this;
}

TransactionGuard::~TransactionGuard()
{
    rollback();
}

void TransactionGuard::begin()
{
    // The write lock is taken at the start, where the connection's lock wait
    // lets it wait for another program's write. A transaction that
    // read first and wrote later would instead fail at once, unwaited, when
    // it met that write: SQLite cannot let a reader wait for a writer that
    // may be waiting for it.
    QSqlQuery begin(database);
    active = begin.exec(QStringLiteral("BEGIN IMMEDIATE;"));
    if (!active) {
        qCWarning(lcRepo) << "Failed to begin a transaction:" << begin.lastError().text();
        failureText = databaseWords(begin.lastError());
    }
}

bool TransactionGuard::commit()
{
    if (!active)
        return false;
    active = false;
    if (database.commit())
        return true;
    qCWarning(lcRepo) << "Failed to commit." << database.lastError().text();
    failureText = databaseWords(database.lastError());
    // SQLite keeps the transaction open after most failed commits; end it so
    // that the connection is usable again. It may already be gone, which is fine.
    database.rollback();
    return false;
}

// A write that finds the disk full, or fails for I/O, may have rolled the
// transaction back by itself, as SQLite does then: its ROLLBACK fails with
// nothing left to roll back. One that fails otherwise leaves the
// transaction open until the connection closes, which rolls it back; none
// of its work is ever committed. Neither ends the program: the work that
// failed is reported by whoever did it, and a run that finds the disk full
// must still put back what it can.
void TransactionGuard::rollback()
{
    if (!active)
        return;
    active = false;
    if (database.rollback())
        return;
    sqlite3* handle = util::nativeHandle(database);
    if (handle && sqlite3_get_autocommit(handle) != 0)
        return;
    qCCritical(lcRepo) << "Failed to rollback." << database.lastError().text();
}

} // namespace dovrel4::util
