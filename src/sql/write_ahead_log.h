#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace dovrel4::util {

// Whether the connection can only read its database: the process may not
// write the file. Such a connection changes nothing on disk.
bool isReadOnly(const QSqlDatabase& database);

// Whether the file that the connection opened no longer stands at its name:
// another program replaced, renamed or removed it since. What the connection
// writes then reaches no later opening. False where SQLite cannot tell (a
// database in memory, a connection that is not open).
bool isMovedAway(const QSqlDatabase& database);

// The database's journal mode as SQLite names it ("wal", "delete", ...);
// empty when it cannot be read.
QString journalMode(const QSqlDatabase& database);

// Copies what is committed in the connection's database, write-ahead log
// included, to a new file at target, made with the database file's access
// rights; nothing may stand at target (a link neither). The driver's or the
// system's error text when it fails; a partial copy is removed then.
std::optional<QString> copyCommittedDatabase(const QSqlDatabase& database, const QString& target);

} // namespace dovrel4::util
