#include "sql/readable_copy.h"

#include "platform/file_rights.h"
#include "platform/outdated_mark.h"
#include "platform/replacement_file.h"
#include "platform/system_error.h"
#include "sql/database_files.h"
#include "sql/lock_wait.h"
#include "sql/native_database.h"
#include "sql/native_handle.h"
#include "sql/sql_logging.h"
#include "types/own_names.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <memory>
#include <sys/stat.h>

namespace dovrel4::util {

namespace {

// What others may do with the copy: read it.
constexpr unsigned copyMode = 0644;

// The copy under way, beside the copy.
QString partPath(const QString& copyPath)
{
    return copyPath + zentor::types::unfinishedFileSuffix();
}

// The journal mode that a "PRAGMA journal_mode = ..." left.
QString journalModeAfter(sqlite3* handle, const char* statement)
{
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(handle, statement, -1, &prepared, nullptr) != SQLITE_OK)
        return QString();
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(prepared, sqlite3_finalize);
    if (sqlite3_step(prepared) != SQLITE_ROW)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(prepared, 0)));
}

// Writes what the source holds committed into the empty file at path, the
// redactions applied.
std::optional<QString> copyInto(sqlite3* source, const QString& path, const std::vector<CopyRedaction>& redactions)
{
    const std::expected<NativeDatabase, QString> copy =
        openNativeDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    if (!copy)
        return copy.error();
    // Nobody reads the file before it is whole and on disk, and one cut
    // short is thrown away: the copy needs no journal of its own.
    if (const std::optional<QString> failed =
            executeNative(copy->get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"))
        return failed;
    if (const std::optional<QString> failed = copyDatabase(source, copy->get()))
        return failed;
    if (const std::optional<QString> failed = redactCopy(copy->get(), redactions))
        return failed;
    // The pages carry the database's journal mode. In the rollback journal
    // the copy is whole in its one file, which a reader that takes no lock
    // reads as it is.
    if (journalModeAfter(copy->get(), "PRAGMA journal_mode = DELETE;") != QLatin1String("delete"))
        return QStringLiteral("The copy stays in write-ahead logging: %1").arg(failureText(copy->get()));
    return std::nullopt;
}

// The file as SQLite opens it by its URI for reading only; as immutable:
// taking no lock, looking for no journal or log beside it.
QString readingUri(const QString& filePath, bool immutable)
{
    const QString location = QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded);
    return immutable ? location + QStringLiteral("?immutable=1") : location + QStringLiteral("?mode=ro");
}

// Sets the connection to open the file for reading only (readingUri).
void openForReadingOnly(QSqlDatabase& database, const QString& filePath, bool immutable)
{
    database.setDatabaseName(readingUri(filePath, immutable));
    database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
}

} // namespace

QString readableCopyPath(const QString& databasePath)
{
    return databasePath + zentor::types::readableCopySuffix();
}

CopyState readableCopyState(const QString& databasePath)
{
    const QString copy = readableCopyPath(databasePath);
    struct stat status {};
    if (::lstat(QFile::encodeName(copy).constData(), &status) != 0)
        return CopyState::Missing;
    // A copy gets its mode once it has its name: one that a run killed in
    // between left owner-only is no copy that others can read.
    if ((status.st_mode & 07777) != copyMode || zentor::platform::isMarkedOutdated(copy))
        return CopyState::Outdated;
    return CopyState::Current;
}

std::optional<QString> markReadableCopyOutdated(const QString& databasePath)
{
    const std::expected<void, int> marked = zentor::platform::markOutdated(readableCopyPath(databasePath));
    if (marked || marked.error() == ENOENT)
        return std::nullopt;
    return zentor::platform::systemErrorText(marked.error());
}

std::optional<QString> publishReadableCopy(const QSqlDatabase& database, const std::vector<CopyRedaction>& redactions)
{
    sqlite3* source = nativeHandle(database);
    if (!source)
        return QStringLiteral("The connection has no SQLite handle.");
    const QString databasePath = database.databaseName();
    // A write transaction of a connection of its own, which writes nothing:
    // while it lasts no other connection commits, and it ends as the
    // connection closes.
    const std::expected<NativeDatabase, QString> writersHeldOff =
        openNativeDatabase(databasePath, SQLITE_OPEN_READWRITE);
    if (!writersHeldOff)
        return writersHeldOff.error();
    setLockWait(writersHeldOff->get(), briefLockWait);
    if (const std::optional<QString> failed = executeNative(writersHeldOff->get(), "BEGIN IMMEDIATE;")) {
        if (isHeldByAnother(writersHeldOff->get()))
            return QStringLiteral("Another program writes the database: %1").arg(*failed);
        return QStringLiteral("Writers cannot be held off the database: %1").arg(*failed);
    }

    const QString copyPath = readableCopyPath(databasePath);
    const QString part = partPath(copyPath);
    // SQLite would apply a journal left beside the part to the new file.
    if (!removeCompanionFiles(part))
        return QStringLiteral("A journal of an earlier copy cannot be removed: %1").arg(part);
    std::expected<zentor::platform::ReplacementFile, int> replacement =
        zentor::platform::ReplacementFile::create(part, copyPath, copyMode);
    if (!replacement)
        return zentor::platform::systemErrorText(replacement.error());
    const std::optional<QString> failed = copyInto(source, part, redactions);
    removeCompanionFiles(part);
    if (failed)
        return failed;
    if (const std::expected<void, int> placed = replacement->putInPlace(); !placed)
        return zentor::platform::systemErrorText(placed.error());
    return std::nullopt;
}

std::expected<bool, QString> withholdCopyShowingRedacted(const QString& databasePath,
                                                         const std::vector<CopyRedaction>& redactions)
{
    const QString copy = readableCopyPath(databasePath);
    struct stat status {};
    if (::lstat(QFile::encodeName(copy).constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || (status.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return false;
    const std::expected<NativeDatabase, QString> opened =
        openNativeDatabase(readingUri(copy, true), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    const std::expected<bool, QString> shows =
        opened ? showsRedacted(opened->get(), redactions) : std::unexpected(opened.error());
    if (shows && !*shows)
        return false;
    if (!shows)
        qCInfo(lcRepo).noquote() << "The readable copy" << copy << "cannot be read to tell what it shows:"
                                 << shows.error();
    if (const std::expected<void, int> restricted = zentor::platform::restrictToOwner(copy); !restricted)
        return std::unexpected(zentor::platform::systemErrorText(restricted.error()));
    return true;
}

void useReadableCopy(QSqlDatabase& database, const QString& databasePath)
{
    openForReadingOnly(database, readableCopyPath(databasePath), true);
}

void readInPlace(QSqlDatabase& database, const QString& databasePath)
{
    const QStringList companions = companionFiles(databasePath);
    const bool alone = std::none_of(companions.cbegin(), companions.cend(),
                                    [](const QString& companion) { return QFileInfo::exists(companion); });
    openForReadingOnly(database, databasePath, alone);
}

} // namespace dovrel4::util
