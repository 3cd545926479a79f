/*
 * Reaches the sqlite3 pointer that Qt's SQLite driver keeps inside an open QSqlDatabase, checking
 * the handle variant's type name before reading it.
 */
#include "sql/native_handle.h"

#include <QSqlDriver>
#include <QVariant>

namespace dovrel4::util {

sqlite3* nativeHandle(const QSqlDatabase& database)
{
    if (!database.isOpen())
        return nullptr;
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace dovrel4::util
