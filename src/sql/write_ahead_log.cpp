#include "sql/write_ahead_log.h"

#include "sql/database_files.h"
#include "sql/native_handle.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace dovrel4::util {

namespace {

// Copies the source's committed pages into the empty database file at target.
std::optional<QString> backUp(sqlite3* source, const QString& target)
{
    sqlite3* opened = nullptr;
    const int openResult = sqlite3_open_v2(QFile::encodeName(target).constData(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> copy(opened, sqlite3_close);
    if (openResult != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errstr(openResult));
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
    if (!backup)
        return QString::fromUtf8(sqlite3_errmsg(copy.get()));
    sqlite3_backup_step(backup, -1);
    if (sqlite3_backup_finish(backup) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(copy.get()));
    return std::nullopt;
}

} // namespace

bool isReadOnly(const QSqlDatabase& database)
{
    sqlite3* handle = nativeHandle(database);
    return !handle || sqlite3_db_readonly(handle, "main") != 0;
}

QString journalMode(const QSqlDatabase& database)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode;")) || !query.next())
        return QString();
    return query.value(0).toString().toLower();
}

void keepWriteAheadLogOnClose(const QSqlDatabase& database)
{
    sqlite3* handle = nativeHandle(database);
    if (!handle)
        return;
    int keep = 1;
    sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    // With a size limit the last connection cuts the checkpointed log to
    // nothing at its close, where a kept log would stay as large as the
    // largest write (an update of a long list) until the next one.
    QSqlQuery(QStringLiteral("PRAGMA journal_size_limit = 0;"), database);
}

std::optional<QString> copyCommittedDatabase(const QSqlDatabase& database, const QString& target)
{
    sqlite3* source = nativeHandle(database);
    if (!source)
        return QStringLiteral("The connection has no SQLite handle.");
    // Made here, so that a file of that name is never taken over; it gets
    // the database file's access rights before anything is written to it.
    QFile made(target);
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return made.errorString();
    made.close();
    made.setPermissions(QFile::permissions(database.databaseName()));
    const std::optional<QString> failure = backUp(source, target);
    if (failure)
        removeDatabaseFiles(target);
    return failure;
}

} // namespace dovrel4::util
