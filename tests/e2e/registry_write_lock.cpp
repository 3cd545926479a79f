#include "registry_write_lock.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace zentor::support {

RegistryWriteLock::RegistryWriteLock(const QString& registryPath)
    : connectionName(QStringLiteral("registry-write-lock-") + QUuid::createUuid().toString())
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(registryPath);
    held = database.open() && QSqlQuery(database).exec(QStringLiteral("BEGIN EXCLUSIVE;"));
}

RegistryWriteLock::~RegistryWriteLock()
{
    release();
    QSqlDatabase::removeDatabase(connectionName);
}

void RegistryWriteLock::release()
{
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    if (held)
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK;"));
    held = false;
    database.close();
}

} // namespace zentor::support
