/*
 * Small wrappers over SQLite's C interface that open a connection, execute statements, detect lock
 * contention and copy whole databases, each turning a failure into text.
 */
#include "sql/native_database.h"

#include "platform/system_error.h"

#include <QFile>

#include <sqlite3.h>

namespace dovrel4::util {

QString failureText(sqlite3* database)
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(database));
    // The low byte of an extended result code is its primary code, so SQLITE_IOERR_WRITE compares
    // as SQLITE_IOERR.
    const int code = sqlite3_errcode(database) & 0xff;
    const int cause = sqlite3_system_errno(database);
    if ((code != SQLITE_CANTOPEN && code != SQLITE_IOERR) || cause == 0)
        return text;
    return QStringLiteral("%1 (%2)").arg(text, zentor::platform::systemErrorText(cause));
}

std::expected<NativeDatabase, QString> openNativeDatabase(const QString& path, int flags)
{
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(QFile::encodeName(path).constData(), &opened, flags, nullptr);
    // Wrapped before the result is checked because SQLite may hand back a handle even when the
    // open fails, and that handle must still be closed; a null handle never reaches the closer.
    NativeDatabase database(opened, sqlite3_close);
    if (result != SQLITE_OK)
        return std::unexpected(opened ? failureText(opened) : QString::fromUtf8(sqlite3_errstr(result)));
    return database;
}

std::optional<QString> executeNative(sqlite3* database, const char* statements)
{
    if (sqlite3_exec(database, statements, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failureText(database);
    return std::nullopt;
}

bool isHeldByAnother(sqlite3* database)
{
    const int code = sqlite3_errcode(database) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

std::optional<QString> copyDatabase(sqlite3* source, sqlite3* target)
{
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return failureText(target);
    // A page count of -1 copies every page in one step; the step's result goes unchecked here
    // because finish reports an error from it.
    sqlite3_backup_step(backup, -1);
    if (sqlite3_backup_finish(backup) != SQLITE_OK)
        return failureText(target);
    return std::nullopt;
}

} // namespace dovrel4::util
