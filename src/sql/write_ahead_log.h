#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace dovrel4::util {

// Whether the connection can only read its database: the process may not
// write the file. Such a connection changes nothing on disk.
bool isReadOnly(const QSqlDatabase& database);

// The database's journal mode as SQLite names it ("wal", "delete", ...);
// empty when it cannot be read.
QString journalMode(const QSqlDatabase& database);

// Keeps the write-ahead log and its index file in place when this connection
// is the last one to close, where SQLite would delete them: a process that
// may not create them (another user) cannot read the database without them.
// A log that was checkpointed then is cut to nothing.
void keepWriteAheadLogOnClose(const QSqlDatabase& database);

// Copies what is committed in the connection's database, write-ahead log
// included, to a new file at target, which must not exist. The driver's
// error text when it fails; a partial copy is removed then.
std::optional<QString> copyCommittedDatabase(const QSqlDatabase& database, const QString& target);

} // namespace dovrel4::util
