#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace dovrel4::util {

// Puts a copy of the connection's database, with what its write-ahead log
// holds, in the database's place, in memory, where it may be written: a
// database that the process may only read is so brought up to date for
// reading, and nothing of that reaches its file. The connection must have
// no statement under way. The driver's error text where it failed; the
// connection stays on its file then.
std::optional<QString> moveIntoMemory(const QSqlDatabase& database);

// Makes a database that moveIntoMemory put in memory read-only, as the
// file it came from: every later write fails.
std::optional<QString> freezeInMemory(const QSqlDatabase& database);

// Whether the connection's database is one that moveIntoMemory put in
// memory, with no file.
bool isInMemory(const QSqlDatabase& database);

} // namespace dovrel4::util
