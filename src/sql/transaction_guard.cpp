#include "sql/transaction_guard.h"

#include "sql/sql_logging.h"

#include <QSqlError>

#include <utility>

namespace dovrel4::util {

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
      database(std::exchange(other.database, QSqlDatabase()))
{
}

TransactionGuard& TransactionGuard::operator=(TransactionGuard&& other) noexcept
{
    if (this != &other) {
        rollback();
        active = std::exchange(other.active, false);
        database = std::exchange(other.database, QSqlDatabase());
    }
    return *this;
}

TransactionGuard::~TransactionGuard()
{
    rollback();
}

void TransactionGuard::begin()
{
    active = database.transaction();
    if (!active)
        qCWarning(lcRepo) << "Failed to begin a transaction:" << database.lastError().text();
}

bool TransactionGuard::commit()
{
    if (!active)
        return false;
    active = false;
    if (database.commit())
        return true;
    qCWarning(lcRepo) << "Failed to commit." << database.lastError().text();
    // SQLite keeps the transaction open after most failed commits; end it so
    // that the connection is usable again. It may already be gone, which is fine.
    database.rollback();
    return false;
}

void TransactionGuard::rollback()
{
    if (!active)
        return;
    active = false;
    if (!database.rollback())
        qFatal("Failed to rollback.");
}

} // namespace dovrel4::util
