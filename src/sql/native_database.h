#pragma once

#include <QString>

#include <expected>
#include <memory>
#include <optional>

struct sqlite3;

namespace dovrel4::util {

// A connection opened through SQLite itself, for work that Qt's driver does
// not offer (copies, a second connection); closed when it goes.
using NativeDatabase = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// The connection's last error text, with the system's cause where a file
// could not be opened, read or written: "unable to open database file" alone
// does not tell a missing file from a process out of descriptors ("unable to
// open database file (Too many open files)"). The functions below give it.
QString failureText(sqlite3* database);

// Opens the database file with sqlite3_open_v2's flags; the driver's error
// text when it cannot.
std::expected<NativeDatabase, QString> openNativeDatabase(const QString& path, int flags);

// Runs the statements; the driver's error text when one fails.
std::optional<QString> executeNative(sqlite3* database, const char* statements);

// Whether the connection's last failure was a lock that another connection
// holds (SQLITE_BUSY, SQLITE_LOCKED), and no other cause.
bool isHeldByAnother(sqlite3* database);

// Copies every page that the source holds committed, write-ahead log
// included, into the target's main database, which becomes the same
// database; the driver's error text when it fails.
std::optional<QString> copyDatabase(sqlite3* source, sqlite3* target);

} // namespace dovrel4::util
