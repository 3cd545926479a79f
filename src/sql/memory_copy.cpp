#include "sql/memory_copy.h"

#include "sql/native_database.h"
#include "sql/native_handle.h"

#include <sqlite3.h>

namespace dovrel4::util {

namespace {

// Where the file format's read and write versions stand in the header: 2
// for a database in write-ahead logging, which a database in memory cannot
// keep; 1 for the rollback journal.
constexpr sqlite3_int64 formatVersions = 18;

// Puts a copy of the connection's main database in its place, in memory,
// with the flags of sqlite3_deserialize.
std::optional<QString> replaceByCopyInMemory(const QSqlDatabase& database, unsigned flags)
{
    sqlite3* handle = nativeHandle(database);
    if (!handle)
        return QStringLiteral("The connection has no SQLite handle.");
    sqlite3_int64 size = 0;
    unsigned char* copy = sqlite3_serialize(handle, "main", &size, 0);
    if (!copy)
        return QStringLiteral("The database could not be copied into memory: %1").arg(failureText(handle));
    if (size > formatVersions + 1)
        copy[formatVersions] = copy[formatVersions + 1] = 1;
    // The copy goes with the database: freed on a failure too.
    if (sqlite3_deserialize(handle, "main", copy, size, size, SQLITE_DESERIALIZE_FREEONCLOSE | flags) != SQLITE_OK)
        return QStringLiteral("The database could not be put in memory: %1").arg(failureText(handle));
    return std::nullopt;
}

} // namespace

std::optional<QString> moveIntoMemory(const QSqlDatabase& database)
{
    return replaceByCopyInMemory(database, SQLITE_DESERIALIZE_RESIZEABLE);
}

std::optional<QString> freezeInMemory(const QSqlDatabase& database)
{
    return replaceByCopyInMemory(database, SQLITE_DESERIALIZE_READONLY);
}

bool isInMemory(const QSqlDatabase& database)
{
    sqlite3* handle = nativeHandle(database);
    char* system = nullptr;
    if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_VFSNAME, &system) != SQLITE_OK || !system)
        return false;
    // What sqlite3_deserialize puts in a database's place: "memdb(<where>,<size>)".
    const bool memory = qstrncmp(system, "memdb(", 6) == 0;
    sqlite3_free(system);
    return memory;
}

} // namespace dovrel4::util
