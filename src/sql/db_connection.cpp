/*
 * Ties removal of a registered Qt SQL connection to its last handle: DbConnection copies share one
 * DbConnectionData, whose destructor removes the connection by name.
 */
#include "sql/db_connection.h"

#include <QSqlDatabase>

namespace dovrel4::util {

DbConnectionData::DbConnectionData(const QString& connectionName)
    : connectionName(connectionName)
{
}

DbConnectionData::~DbConnectionData()
{
    QSqlDatabase::removeDatabase(connectionName);
}

DbConnection::DbConnection(const QString& connectionName)
    : data(std::make_shared<DbConnectionData>(connectionName))
{
}

QString DbConnection::connectionName() const
{
    return data->connectionName;
}

} // namespace dovrel4::util
