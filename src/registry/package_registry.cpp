#include "registry/package_registry.h"

#include "registry/registry_database.h"
#include "registry/registry_helpers.h"
#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_resources.h"
#include "sql/migration.h"
#include "sql/migration_set.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <filesystem>
#include <system_error>
#include <utility>

namespace zentor::registry {

namespace {

const QString sqliteDriver = QStringLiteral("QSQLITE");
const QString openPragmasPath = QStringLiteral(":/sql/pragmas/open.sql");
const QString createPragmasPath = QStringLiteral(":/sql/pragmas/create.sql");

// How long a statement waits for another program's hold on the registry
// before it fails. The longest hold is an update's write of its list: close
// to a minute when a million offered packages replace as many, on a loaded
// machine, and nearly all of it with readers shut out too. A second command
// waits for it, as it would for a package manager's lock, instead of failing
// after SQLite's default of five seconds (or, for a run that did its work,
// failing to record it).
const QString connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=300000");

// Every connection zentor opens to a registry file, new or existing.
QSqlDatabase addRegistryConnection(const QString& connectionName, const QString& path)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(sqliteDriver, connectionName);
    database.setDatabaseName(path);
    database.setConnectOptions(connectOptions);
    return database;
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
    if (!database.open()) {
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

} // namespace

PackageRegistry::PackageRegistry(dovrel4::util::DbConnection connection, QString architecture)
    : connection(std::move(connection)), architectureString(std::move(architecture))
{
}

std::expected<PackageRegistry, err::Error> PackageRegistry::open(const QString& path)
{
    ensureSchemaResources();
    if (!QFile::exists(path))
        return std::unexpected(error(err::ErrorCode::FileSystemError,
                                     QStringLiteral("File does not exist. Path: %1").arg(path)));

    const dovrel4::util::DbConnection connection(newConnectionName());
    QSqlDatabase database = addRegistryConnection(connection.connectionName(), path);
    if (!database.open())
        return std::unexpected(
            error(err::ErrorCode::SqlError, QStringLiteral("Failed to open registry database.")));

    // First, as it loads the schema, which every later statement needs: a
    // hold of another program that outlasts the wait fails the opening here,
    // after one wait, rather than once for each setting below.
    if (!QSqlQuery(QStringLiteral("SELECT name FROM sqlite_master;"), database).isActive())
        return std::unexpected(error(err::ErrorCode::InvalidParameter,
                                     QStringLiteral("Failed to read registry database.")));
    // The check at opening reads every page, and the commands that read
    // whole tables (search, update) read them again: a page cache of 16 MiB
    // serves much of that from memory. A larger one holds little more that is
    // read again, and it counts in the memory of an update of a long list.
    QSqlQuery(QStringLiteral("PRAGMA cache_size = -16384;"), database);
    // A commit is on disk when it returns, down to the folder that lost
    // SQLite's rollback journal: an entry of the installation journal must be
    // there before the files it speaks of move.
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

    if (!migrateDatabase(static_cast<int>(storedVersion) + 1, database, path))
        return std::unexpected(
            error(err::ErrorCode::SqlError, QStringLiteral("Failed to update registry format.")));
    ensureLookupIndexes(database);
    ensureAddedColumns(database);

    return PackageRegistry(connection, architectures.front().meta_value);
}

std::expected<PackageRegistry, err::Error> PackageRegistry::create(const QString& path,
                                                                   const QString& architecture)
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
    const QString buildPath = path + QStringLiteral(".new");
    if (QFile::exists(buildPath) && !QFile::remove(buildPath))
        return std::unexpected(error(err::ErrorCode::FileSystemError,
                                     QStringLiteral("Can't delete old file. Path: %1").arg(buildPath)));
    if (const std::optional<err::Error> failed = buildRegistryFile(buildPath, architecture)) {
        QFile::remove(buildPath);
        return std::unexpected(*failed);
    }
    std::error_code replaceError;
    std::filesystem::rename(QFile::encodeName(buildPath).toStdString(),
                            QFile::encodeName(path).toStdString(), replaceError);
    if (replaceError) {
        qCDebug(lcPkgReg) << "Failed to replace the registry file:" << replaceError.message().c_str();
        QFile::remove(buildPath);
        return std::unexpected(error(err::ErrorCode::FileSystemError,
                                     QStringLiteral("Can't delete old file. Path: %1").arg(path)));
    }
    return open(path);
}

QString PackageRegistry::architecture() const
{
    return architectureString;
}

dovrel4::util::TransactionGuard PackageRegistry::beginTransaction() const
{
    return dovrel4::util::TransactionGuard(connection);
}

} // namespace zentor::registry
