#pragma once

#include <QSqlDatabase>

struct sqlite3;

namespace dovrel4::util {

// The SQLite handle under an open connection of Qt's SQLite driver; null for
// a connection that is not open or of another driver. Use it on the
// connection's thread, and only while the connection is open.
sqlite3* nativeHandle(const QSqlDatabase& database);

} // namespace dovrel4::util
