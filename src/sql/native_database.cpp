#include "sql/native_database.h"

#include <QFile>

#include <sqlite3.h>

namespace dovrel4::util {

std::expected<NativeDatabase, QString> openNativeDatabase(const QString& path, int flags)
{
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(QFile::encodeName(path).constData(), &opened, flags, nullptr);
    NativeDatabase database(opened, sqlite3_close);
    if (result != SQLITE_OK)
        return std::unexpected(QString::fromUtf8(opened ? sqlite3_errmsg(opened) : sqlite3_errstr(result)));
    return database;
}

std::optional<QString> executeNative(sqlite3* database, const char* statements)
{
    if (sqlite3_exec(database, statements, nullptr, nullptr, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(database));
    return std::nullopt;
}

std::optional<QString> copyDatabase(sqlite3* source, sqlite3* target)
{
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_backup_step(backup, -1);
    if (sqlite3_backup_finish(backup) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(target));
    return std::nullopt;
}

} // namespace dovrel4::util
