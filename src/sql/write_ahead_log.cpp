/*
 * Inspects a SQLite connection through its native handle, and copies its committed content to a
 * new file. copyCommittedDatabase first creates the target with the source file's permission bits,
 * then opens it natively without following links and copies into it. If the open or the copy
 * fails, it removes the target's files.
 */
#include "sql/write_ahead_log.h"

#include "platform/new_file.h"
#include "platform/system_error.h"
#include "sql/database_files.h"
#include "sql/native_database.h"
#include "sql/native_handle.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace dovrel4::util {

bool isReadOnly(const QSqlDatabase& database)
{
    sqlite3* handle = nativeHandle(database);
    // No handle counts as read-only.
    return !handle || sqlite3_db_readonly(handle, "main") != 0;
}

bool isMovedAway(const QSqlDatabase& database)
{
    sqlite3* handle = nativeHandle(database);
    int moved = 0;
    // The moved flag counts only when the file control itself succeeded; a missing handle or a
    // failed control reads as not moved.
    return handle && sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

QString journalMode(const QSqlDatabase& database)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode;")) || !query.next())
        return QString();
    return query.value(0).toString().toLower();
}

std::optional<QString> copyCommittedDatabase(const QSqlDatabase& database, const QString& target)
{
    sqlite3* source = nativeHandle(database);
    if (!source)
        return QStringLiteral("The connection has no SQLite handle.");
    // Made here, so that a file of that name is never taken over, with the
    // database file's access rights from the start: a copy of a private file
    // is never open to others, not even for a moment.
    std::error_code unreadable;
    const std::filesystem::perms rights =
        std::filesystem::status(QFile::encodeName(database.databaseName()).toStdString(), unreadable).permissions();
    if (unreadable)
        return QString::fromStdString(unreadable.message());
    // A failure here returns before the removal below, since nothing was made at target.
    if (const auto made = zentor::platform::createNewFile(target, static_cast<unsigned>(rights)); !made)
        return zentor::platform::systemErrorText(made.error());
    const std::optional<QString> failure = [&]() -> std::optional<QString> {
        const std::expected<NativeDatabase, QString> copy =
            openNativeDatabase(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
        return copy ? copyDatabase(source, copy->get()) : copy.error();
    }();
    if (failure)
        removeDatabaseFiles(target);
    return failure;
}

} // namespace dovrel4::util
