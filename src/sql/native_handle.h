#pragma once

#include <QSqlDatabase>

struct sqlite3;

namespace dovrel4::repo {

// SQLite's own handle of the database that Qt's driver holds open; null
// when the database is no SQLite one or not open.
sqlite3* nativeHandle(const QSqlDatabase& database);

} // namespace dovrel4::repo
