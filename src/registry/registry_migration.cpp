#include "registry/registry_database.h"

#include "registry/registry_logging.h"
#include "sql/database_files.h"
#include "sql/memory_copy.h"
#include "sql/migration.h"
#include "sql/migration_set.h"
#include "sql/write_ahead_log.h"
#include "types/own_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace zentor::registry {

namespace {

const QString initDirectory = QStringLiteral(":/sql/init/");
const QString lookupIndexesPath = QStringLiteral(":/sql/lookups/indexes.sql");
const QString scriptSuffix = QStringLiteral(".sql");

// A copy of what the registry holds committed, at backupPath, which it does
// not replace. A registry in the rollback journal holds all of it in its own
// file, which is copied as it is. One in write-ahead logging may hold recent
// commits in its log: SQLite copies them with the rest, where a checkpoint
// that first brought them into the file would wait for every reader.
bool backUp(const QSqlDatabase& database, const QString& path, const QString& backupPath)
{
    if (dovrel4::util::journalMode(database) != QLatin1String("wal"))
        return QFile::copy(path, backupPath);
    const std::optional<QString> failure = dovrel4::util::copyCommittedDatabase(database, backupPath);
    if (failure)
        qCDebug(lcPkgReg).noquote() << "Copying the registry failed:" << *failure;
    return !failure;
}

// Puts this opening's backup back in place of the registry. The registry is
// first set aside as ".<name>.bad", with its journal or log, and removed only
// once the backup stands in its place; whatever fails, one good copy stays
// where it was, and no journal or log of the failed migration stays beside
// the restored file.
void restoreBackup(const QString& path, const QString& backupPath)
{
    const QFileInfo registry(path);
    const QString badPath = registry.dir().filePath(types::setAsideName(registry.fileName()));
    if (!dovrel4::util::moveDatabaseFiles(path, badPath)) {
        qCWarning(lcPkgReg) << "Could not set the registry aside as" << badPath
                            << "; its backup stays at" << backupPath;
        return;
    }
    if (!QFile::rename(backupPath, path)) {
        qCWarning(lcPkgReg) << "Could not restore the registry from" << backupPath;
        dovrel4::util::moveDatabaseFiles(badPath, path);
        return;
    }
    dovrel4::util::removeDatabaseFiles(badPath);
}

} // namespace

QString registryBackupPath(const QString& path)
{
    return path + types::backupSuffix();
}

QString newConnectionName()
{
    return QStringLiteral("PACKAGE_REGISTRY_CONNECTION_") + QUuid::createUuid().toString();
}

std::optional<int> targetDatabaseVersion()
{
    const QStringList scripts = QDir(initDirectory).entryList(QDir::Files, QDir::Name);
    if (scripts.isEmpty())
        return std::nullopt;
    bool converted = false;
    const int version = scripts.last().section(QLatin1Char('-'), 0, 0).toInt(&converted, 10);
    if (!converted)
        return std::nullopt;
    return version;
}

bool migrateDatabase(int fromVersion, QSqlDatabase database, const QString& path)
{
    // A registry at the current version has nothing to migrate, and the
    // backup would only be a copy of the whole file made and deleted again at
    // every opening, whatever the command.
    if (const std::optional<int> target = targetDatabaseVersion(); target && fromVersion > *target)
        return true;

    if (dovrel4::util::isReadOnly(database)) {
        qCDebug(lcPkgReg) << "A registry opened for reading only cannot be migrated.";
        return false;
    }
    // A file left at the backup's name by an interrupted run is not ours: it is
    // neither replaced nor ever put back over the registry.
    const QString backupPath = registryBackupPath(path);
    // A copy in memory has nothing on disk to lose.
    const bool inMemory = dovrel4::util::isInMemory(database);
    const bool backupMade = !inMemory && backUp(database, path, backupPath);
    if (!backupMade && !inMemory)
        qCWarning(lcPkgReg) << "Could not back up the registry to" << backupPath;

    dovrel4::MigrationSet scripts;
    if (scripts.loadSqlMigrations(initDirectory, scriptSuffix) && scripts.run(database, fromVersion)) {
        if (backupMade)
            QFile::remove(backupPath);
        return true;
    }

    const QSqlError error = database.lastError();
    qCDebug(lcPkgReg).noquote() << "Migration failed!"
                                << error.driverText() + QStringLiteral(":\n    ")
                                       + error.databaseText();
    database.close();
    if (backupMade)
        restoreBackup(path, backupPath);
    return false;
}

void ensureLookupIndexes(QSqlDatabase database)
{
    const std::unique_ptr<dovrel4::SqlMigration> indexes = dovrel4::SqlMigration::fromFile(lookupIndexesPath);
    if (!indexes)
        qFatal("The registry's index script is missing from the program.");
    const bool begun = database.transaction();
    if (begun && indexes->run(database) && database.commit())
        return;
    qCWarning(lcPkgReg).noquote() << "Could not make the registry's lookup indexes; lookups read whole tables:"
                                  << database.lastError().text();
    if (begun)
        database.rollback();
}

// Columns kept beyond the schema scripts. A registry that a program without
// them wrote, and that such a program opens again, still works: they are
// left out of its rows (NULL), and a reader of them falls back to what that
// program keeps.
struct AddedColumn {
    QLatin1String table;
    QLatin1String column;
};
constexpr AddedColumn addedColumns[] = {
    // The restart command's words as a JSON array: "restart_frontend_cmd"
    // joins them with ";", which a word may hold.
    {QLatin1String("postponed_pkg_operations"), QLatin1String("restart_frontend_args")},
    // What the package file of a prepared package must hold.
    {QLatin1String("postponed_pkg_to_install"), QLatin1String("planned_version")},
    {QLatin1String("postponed_pkg_to_install"), QLatin1String("planned_architecture")},
    // What stood at each moved file's origin, beside the content that older
    // programs read alone. The table is made with its first entry.
    {QLatin1String("installation_journal"), QLatin1String("origin_identities")},
    // Which folder on disk the temporary folder of a run's working files was.
    {QLatin1String("working_files"), QLatin1String("temporary_folder_identity")},
    // The size that the list announced for a refused package file.
    {QLatin1String("refused_package_files"), QLatin1String("download_size")},
};

// Whether the table has the column; nothing when there is no such table.
std::optional<bool> hasColumn(QSqlDatabase database, QLatin1String table, QLatin1String column)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA table_info(\"%1\");").arg(table)))
        return false;
    bool tableFound = false;
    while (query.next()) {
        tableFound = true;
        if (query.value(1).toString() == column)
            return true;
    }
    return tableFound ? std::optional(false) : std::nullopt;
}

void ensureAddedColumns(QSqlDatabase database)
{
    for (const AddedColumn& added : addedColumns) {
        // A table made later is made with the column.
        const std::optional<bool> present = hasColumn(database, added.table, added.column);
        if (!present || *present)
            continue;
        QSqlQuery query(database);
        if (!query.exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" text default null;")
                            .arg(added.table, added.column)))
            qCWarning(lcPkgReg).noquote() << "Could not add the column" << added.column << "to" << added.table
                                          << "; what it keeps cannot be written:" << query.lastError().text();
    }
}

err::Error creationError(const QSqlError& error)
{
    qCDebug(lcPkgReg).noquote() << error.driverText() + QStringLiteral(":\n    ")
                                       + error.databaseText();
    // A full disk is named by the caller, in the words of every full disk;
    // a roll-back's failure says nothing of why the work failed.
    constexpr int full = 13; // SQLITE_FULL
    const QString words = error.databaseText();
    if (words.isEmpty() || error.nativeErrorCode().toInt() == full || error.type() == QSqlError::TransactionError)
        return err::Error{err::ErrorCode::SqlError, QStringLiteral("Failed to run creation queries.")};
    return err::Error{err::ErrorCode::SqlError, QStringLiteral("Failed to run creation queries: %1.").arg(words)};
}

} // namespace zentor::registry
