#include "registry/package_registry.h"

#include "platform/file_rights.h"
#include "platform/free_name_rename.h"
#include "platform/new_file.h"
#include "platform/stop_point.h"
#include "platform/system_error.h"
#include "registry/readable_copy_redactions.h"
#include "registry/registry_database.h"
#include "registry/registry_helpers.h"
#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_resources.h"
#include "sql/database_files.h"
#include "sql/lock_wait.h"
#include "sql/migration.h"
#include "sql/migration_set.h"
#include "sql/readable_copy.h"
#include "sql/readable_copy_keeper.h"
#include "sql/memory_copy.h"
#include "sql/write_ahead_log.h"
#include "types/own_names.h"
#include "util/url_credentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zentor::registry {

namespace {

const QString sqliteDriver = QStringLiteral("QSQLITE");
const QString openPragmasPath = QStringLiteral(":/sql/pragmas/open.sql");
const QString createPragmasPath = QStringLiteral(":/sql/pragmas/create.sql");

// Every connection zentor opens to a registry file, new or existing.
QSqlDatabase addRegistryConnection(const QString& connectionName, const QString& path)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(sqliteDriver, connectionName);
    database.setDatabaseName(path);
    return database;
}

// Opens a connection of addRegistryConnection. Its statements wait for
// another program's hold on the file, as long as a command waits for it. A
// connection that may write makes the registry's files private before its
// first statement, which opens the journal, log or index that SQLite makes
// with the file's own rights.
bool openRegistryConnection(QSqlDatabase& database, const QString& path)
{
    if (!database.open())
        return false;
    dovrel4::util::setLockWait(database, dovrel4::util::patientLockWait);
    if (!dovrel4::util::isReadOnly(database))
        restrictRegistryFiles(path);
    return true;
}

// Whether this process may write the registry file and make the files that
// SQLite keeps beside it.
bool mayBeWritten(const QString& path)
{
    return platform::checkEffectiveAccess(path, R_OK | W_OK)
           && platform::checkEffectiveAccess(QFileInfo(path).absolutePath(), W_OK | X_OK);
}

err::Error error(err::ErrorCode code, const QString& message)
{
    return err::Error{code, message};
}

std::vector<RegistryMetaRow> metaRows(const dovrel4::util::DbConnection& connection,
                                      const QString& key)
{
    return registryMetaTable(connection).select(rowsWhere(column::metaKey, key));
}

std::unique_ptr<dovrel4::SqlMigration> loadPragmas(const QString& path)
{
    std::unique_ptr<dovrel4::SqlMigration> pragmas = dovrel4::SqlMigration::fromFile(path);
    if (!pragmas)
        qCDebug(lcPkgReg) << "Failed to open pragmas file.";
    return pragmas;
}

bool runPragmas(dovrel4::SqlMigration& pragmas, QSqlDatabase& database)
{
    if (pragmas.run(database))
        return true;
    qCDebug(lcPkgReg) << "Failed to modify pragmas.";
    return false;
}

// A new registry file at path: pragmas, every schema script and the
// architecture row. The connection is gone when this returns.
std::optional<err::Error> buildRegistryFile(const QString& path, const QString& architecture)
{
    const dovrel4::util::DbConnection creationConnection(newConnectionName());
    QSqlDatabase database = addRegistryConnection(creationConnection.connectionName(), path);
    if (!database.isValid()) {
        qCDebug(lcPkgReg) << "Failed to connect to sqlite driver.";
        return creationError(database.lastError());
    }
    if (!openRegistryConnection(database, path)) {
        qCDebug(lcPkgReg) << "Failed to open a new database.";
        return creationError(database.lastError());
    }
    const std::unique_ptr<dovrel4::SqlMigration> pragmas = loadPragmas(createPragmasPath);
    if (!pragmas || !runPragmas(*pragmas, database))
        return creationError(database.lastError());

    dovrel4::MigrationSet scripts;
    if (!scripts.loadSqlMigrations(QStringLiteral(":/sql/init/"), QStringLiteral(".sql"))
        || !scripts.run(database, 0)) {
        qCDebug(lcPkgReg) << "Failed to run migrations.";
        return creationError(database.lastError());
    }

    const RegistryMetaRow architectureRow{meta::architectureKey, architecture};
    if (registry::registryMetaTable(creationConnection).insert({architectureRow}).size() != 1) {
        qCDebug(lcPkgReg) << "Failed to configure architecture string.";
        return creationError(database.lastError());
    }
    return std::nullopt;
}

// An earlier version made the readable copy without hiding the logins that
// the registry's URLs held: whichever run of the owner opens the registry
// first, reading ones too, takes the copy from its readers at once, and the
// run makes it anew at its end (the keeper finds it outdated).
void withholdCopyShowingLogins(const QString& path)
{
    const std::expected<bool, QString> withheld =
        dovrel4::util::withholdCopyShowingRedacted(path, loginsHiddenInCopy());
    if (!withheld)
        qCWarning(lcPkgReg).noquote() << "The readable copy of" << util::pathForLog(path)
                                      << "may show logins, and cannot be made readable by its owner alone:"
                                      << withheld.error();
    else if (*withheld)
        qCInfo(lcPkgReg).noquote() << "The readable copy of" << util::pathForLog(path)
                                   << "showed logins, or could not be read to tell; it is readable by its owner "
                                      "alone until it is made anew.";
}

} // namespace

PackageRegistry::PackageRegistry(dovrel4::util::DbConnection connection, QString architecture,
                                 std::shared_ptr<dovrel4::util::ReadableCopyKeeper> readableCopy, bool outdatedCopy)
    : connection(std::move(connection))
    , architectureString(std::move(architecture))
    , readableCopy(std::move(readableCopy))
    , outdatedCopy(outdatedCopy)
{
}

std::expected<PackageRegistry, err::Error> PackageRegistry::open(const QString& path)
{
    ensureSchemaResources();
    if (const std::expected<void, int> there = platform::checkEffectiveAccess(path, F_OK); !there) {
        const bool missing = there.error() == ENOENT || there.error() == ENOTDIR;
        return std::unexpected(error(
            err::ErrorCode::FileSystemError,
            missing ? QStringLiteral("File does not exist. Path: %1").arg(util::pathForLog(path))
                    : QStringLiteral("File cannot be looked for. Path: %1 (%2)")
                          .arg(util::pathForLog(path), platform::systemErrorText(there.error()))));
    }

    // Another user may not open the registry: its copy answers, as of the
    // owner's last run that changed it.
    const bool fromCopy = platform::isReadRefused(path);
    // Where this process may not write the registry or its folder (a
    // read-only mount), SQLite could make neither its journal nor the index
    // of its log: the registry is read as it stands, and nothing is written.
    const bool inPlace = !fromCopy && !mayBeWritten(path);
    // A pipe in the place of one of its files would hold the opening forever.
    if (const std::optional<QString> irregular =
            dovrel4::util::irregularDatabaseFile(fromCopy ? dovrel4::util::readableCopyPath(path) : path)) {
        const QString message = QStringLiteral("The registry is not opened: %1 is not a regular file.").arg(*irregular);
        qCWarning(lcPkgReg).noquote() << message;
        return std::unexpected(error(err::ErrorCode::FileSystemError, message));
    }

    const dovrel4::util::DbConnection connection(newConnectionName());
    QSqlDatabase database = addRegistryConnection(connection.connectionName(), path);
    if (fromCopy)
        dovrel4::util::useReadableCopy(database, path);
    else if (inPlace)
        dovrel4::util::readInPlace(database, path);
    const bool outdatedCopy = fromCopy && dovrel4::util::readableCopyState(path) == dovrel4::util::CopyState::Outdated;
    if (!openRegistryConnection(database, path))
        return std::unexpected(
            error(err::ErrorCode::SqlError, QStringLiteral("Failed to open registry database.")));
    // From before the first statement that may commit (the migration's).
    std::shared_ptr<dovrel4::util::ReadableCopyKeeper> readableCopy;
    if (!dovrel4::util::isReadOnly(database)) {
        withholdCopyShowingLogins(path);
        readableCopy = std::make_shared<dovrel4::util::ReadableCopyKeeper>(database);
    }

    // First, as it loads the schema, which every later statement needs: a
    // hold of another program that outlasts the wait fails the opening here,
    // after one wait, rather than once for each setting below.
    // SQLite's words, where it gave any, tell a damaged file from one that
    // another program holds.
    if (QSqlQuery schema(QStringLiteral("SELECT name FROM sqlite_master;"), database); !schema.isActive()) {
        const QString words = schema.lastError().databaseText();
        return std::unexpected(error(err::ErrorCode::InvalidParameter,
                                     words.isEmpty() ? QStringLiteral("Failed to read registry database.")
                                                     : QStringLiteral("Failed to read registry database: %1.").arg(words)));
    }
    // The check at opening reads every page, and the commands that read
    // whole tables (search, update) read them again: a page cache of 16 MiB
    // serves much of that from memory. A larger one holds little more that is
    // read again, and it counts in the memory of an update of a long list.
    QSqlQuery(QStringLiteral("PRAGMA cache_size = -16384;"), database);
    // A commit is on disk when it returns (in the write-ahead log, or down to
    // the folder that lost SQLite's rollback journal): an entry of the
    // installation journal must be there before the files it speaks of move.
    QSqlQuery(QStringLiteral("PRAGMA synchronous = EXTRA;"), database);

    const std::unique_ptr<dovrel4::SqlMigration> pragmas = loadPragmas(openPragmasPath);
    if (!pragmas)
        return std::unexpected(error(err::ErrorCode::RegistryInitializationError,
                                     QStringLiteral("Failed to start registry initialization.")));
    if (!runPragmas(*pragmas, database))
        return std::unexpected(error(err::ErrorCode::RegistryInitializationError,
                                     QStringLiteral("Failed to initialize registry.")));

    const std::vector<RegistryMetaRow> versions = metaRows(connection, meta::versionKey);
    if (versions.size() != 1) {
        qCDebug(lcPkgReg) << "Number of versions in meta-table is" << versions.size();
        return std::unexpected(error(err::ErrorCode::RegistryInitializationError,
                                     QStringLiteral("Registry is corrupted.")));
    }

    bool parsed = false;
    const uint storedVersion = versions.front().meta_value.toUInt(&parsed, 10);
    const std::optional<int> targetVersion = targetDatabaseVersion();
    if (!targetVersion)
        qFatal("Failed to determine the target DB version.");
    qCDebug(lcPkgReg) << "Current version:" << *targetVersion << "; DB version:"
                      << versions.front().meta_value << ", parsed as:" << storedVersion << ", "
                      << parsed;
    if (!parsed || storedVersion > static_cast<uint>(*targetVersion))
        return std::unexpected(error(err::ErrorCode::InvalidParameter,
                                     QStringLiteral("Unrecognized registry version.")));

    const std::vector<RegistryMetaRow> architectures = metaRows(connection, meta::architectureKey);
    if (architectures.size() != 1) {
        qCDebug(lcPkgReg) << "Number of architecture strings in meta-table is"
                          << architectures.size();
        return std::unexpected(
            error(err::ErrorCode::RegistryInitializationError,
                  QStringLiteral("Unrecognized architecture string in registry.")));
    }
    qCDebug(lcPkgReg) << "Architecture string:" << architectures.front().meta_value;

    // A registry that this process may only read (on a read-only mount, in
    // a folder it may not write, or through its copy) and that an earlier
    // version wrote is brought up to date in memory, and read there: its
    // file stays as it is. One that is up to date is read as it stands,
    // without the indexes and columns that only a run that writes adds.
    const bool readOnly = dovrel4::util::isReadOnly(database);
    const bool behind = storedVersion < static_cast<uint>(*targetVersion);
    const bool inMemory = readOnly && behind;
    if (inMemory) {
        if (const std::optional<QString> failed = dovrel4::util::moveIntoMemory(database))
            return std::unexpected(error(err::ErrorCode::SqlError,
                                         QStringLiteral("Failed to update registry format: %1").arg(*failed)));
    }
    if (!migrateDatabase(static_cast<int>(storedVersion) + 1, database, path))
        return std::unexpected(
            error(err::ErrorCode::SqlError, QStringLiteral("Failed to update registry format.")));
    if (!readOnly)
        shareThroughWriteAheadLog(database);
    if (!readOnly || inMemory) {
        ensureLookupIndexes(database);
        ensureAddedColumns(database);
    }
    if (inMemory) {
        if (const std::optional<QString> failed = dovrel4::util::freezeInMemory(database))
            return std::unexpected(error(err::ErrorCode::SqlError,
                                         QStringLiteral("Failed to update registry format: %1").arg(*failed)));
    }

    return PackageRegistry(connection, architectures.front().meta_value, std::move(readableCopy), outdatedCopy);
}

QString PackageRegistry::unfinishedPath(const QString& path)
{
    return path + types::unfinishedFileSuffix();
}

std::expected<PackageRegistry, err::Error> PackageRegistry::create(const QString& path,
                                                                   const QString& architecture)
{
    return create(path, architecture, Placing::Replacing);
}

std::expected<PackageRegistry, err::Error> PackageRegistry::createNew(const QString& path,
                                                                      const QString& architecture)
{
    return create(path, architecture, Placing::NeverReplacing);
}

std::expected<PackageRegistry, err::Error> PackageRegistry::create(const QString& path, const QString& architecture,
                                                                   Placing placing)
{
    ensureSchemaResources();
    const QDir directory = QFileInfo(path).dir();
    if (!directory.exists())
        return std::unexpected(
            error(err::ErrorCode::FileSystemError,
                  QStringLiteral("Missing install directory: %1").arg(directory.path())));

    // The new registry is built beside the old one and only then put in its
    // place, so that a creation that fails half-way leaves the old registry,
    // with its records of what is installed, as it was.
    const QString buildPath = unfinishedPath(path);
    // What an interrupted creation left goes; a journal or log that cannot
    // go fails the build, as SQLite cannot start a new file beside it.
    dovrel4::util::removeCompanionFiles(buildPath);
    if (QFile::exists(buildPath) && !QFile::remove(buildPath))
        return std::unexpected(error(err::ErrorCode::FileSystemError,
                                     QStringLiteral("Can't delete old file. Path: %1").arg(buildPath)));
    // Private from the start: SQLite fills the empty file, and gives its
    // journal and log the file's rights.
    if (const auto made = platform::createNewFile(buildPath, privateFileMode); !made)
        return std::unexpected(error(err::ErrorCode::FileSystemError,
                                     QStringLiteral("Can't create file. Path: %1 (%2)")
                                         .arg(buildPath, platform::systemErrorText(made.error()))));
    if (const std::optional<err::Error> failed = buildRegistryFile(buildPath, architecture)) {
        dovrel4::util::removeDatabaseFiles(buildPath);
        return std::unexpected(*failed);
    }
    platform::stopPoint("registry-built");
    const err::Error existing =
        error(err::ErrorCode::FileSystemError, QStringLiteral("A registry exists already. Path: %1").arg(path));
    // Its journal or log goes with what it holds.
    if (placing == Placing::NeverReplacing && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        dovrel4::util::removeDatabaseFiles(buildPath);
        return std::unexpected(existing);
    }
    // The old registry's journal or write-ahead log would be applied to the
    // new file that takes its name.
    if (!dovrel4::util::removeCompanionFiles(path)) {
        dovrel4::util::removeDatabaseFiles(buildPath);
        return std::unexpected(error(err::ErrorCode::FileSystemError,
                                     QStringLiteral("Can't delete old file. Path: %1").arg(path)));
    }
    // The old registry's copy is not the new one's: should this run end
    // before it makes the new one, the next run replaces it.
    if (const std::optional<QString> failed = dovrel4::util::markReadableCopyOutdated(path))
        qCWarning(lcPkgReg).noquote() << "Could not mark the registry's readable copy as outdated:" << *failed;
    if (placing == Placing::NeverReplacing) {
        if (const std::expected<void, int> placed = platform::renameToFreeName(buildPath, path); !placed) {
            qCDebug(lcPkgReg) << "Failed to put the new registry file in place:"
                              << platform::systemErrorText(placed.error());
            dovrel4::util::removeDatabaseFiles(buildPath);
            return std::unexpected(placed.error() == EEXIST
                                       ? existing
                                       : error(err::ErrorCode::FileSystemError,
                                               QStringLiteral("Can't create file. Path: %1 (%2)")
                                                   .arg(path, platform::systemErrorText(placed.error()))));
        }
        return open(path);
    }
    std::error_code replaceError;
    std::filesystem::rename(QFile::encodeName(buildPath).toStdString(),
                            QFile::encodeName(path).toStdString(), replaceError);
    if (replaceError) {
        qCDebug(lcPkgReg) << "Failed to replace the registry file:" << replaceError.message().c_str();
        dovrel4::util::removeDatabaseFiles(buildPath);
        return std::unexpected(error(err::ErrorCode::FileSystemError,
                                     QStringLiteral("Can't delete old file. Path: %1").arg(path)));
    }
    return open(path);
}

QString PackageRegistry::architecture() const
{
    return architectureString;
}

bool PackageRegistry::isChangedByThisRun() const
{
    // Kept for every connection that may write, from its opening.
    return readableCopy && readableCopy->hasCommitted();
}

bool PackageRegistry::isOutdatedCopy() const
{
    return outdatedCopy;
}

bool PackageRegistry::isReplaced() const
{
    return dovrel4::util::isMovedAway(QSqlDatabase::database(connection.connectionName(), false));
}

std::optional<QString> PackageRegistry::publishReadableCopy() const
{
    // The copy is the registry's that stands at the path now, which the run
    // that put it there copied.
    if (!readableCopy || isReplaced())
        return std::nullopt;
    const std::expected<bool, QString> published = readableCopy->publish(loginsHiddenInCopy());
    if (!published)
        return published.error();
    if (*published)
        qCDebug(lcPkgReg) << "Made the registry's readable copy.";
    return std::nullopt;
}

dovrel4::util::TransactionGuard PackageRegistry::beginTransaction() const
{
    return dovrel4::util::TransactionGuard(connection);
}

} // namespace zentor::registry
