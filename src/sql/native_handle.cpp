#include "sql/native_handle.h"

#include <QSqlDriver>
#include <QVariant>

namespace dovrel4::repo {

sqlite3* nativeHandle(const QSqlDatabase& database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace dovrel4::repo
