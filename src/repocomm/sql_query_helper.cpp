/*
 * Wraps a named Qt SQL connection to one SQLite file and runs statements read from query files.
 * The constructor either borrows a connection that is already registered under the name or
 * registers and opens its own. Only an owned connection is removed by releaseConnection. Prepared
 * queries can be cached per file path, and the cache is always cleared before the connection is
 * released.
 */
#include "repocomm/sql_query_helper.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <stdexcept>

namespace tessvane {
namespace {

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toUtf8().toStdString());
}

QSqlDatabase connection(const QString& name)
{
    // Opens the connection if it is not open yet; the name is expected to be registered.
    return QSqlDatabase::database(name, true);
}

} // namespace

SqlQueryHelper::SqlQueryHelper(const QFileInfo& dbFile, QString connectionName, bool mustExist)
    : connectionName(std::move(connectionName))
{
    if (mustExist && !dbFile.exists())
        fail(QStringLiteral("Database file doesn't exist"));
    // A connection registered elsewhere is used as it is; ownsConnection stays false, so it stays
    // registered when this helper goes.
    if (QSqlDatabase::contains(this->connectionName)) {
        tableNames = connection(this->connectionName).tables(QSql::Tables);
        return;
    }
    ownsConnection = true;
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), this->connectionName);
    database.setDatabaseName(dbFile.filePath());
    if (!database.open()) {
        // The local handle is dropped before removeDatabase, which expects no live handle to the
        // connection.
        database = QSqlDatabase();
        releaseConnection();
        fail(QStringLiteral("Couldn't open database"));
    }
    tableNames = database.tables(QSql::Tables);
}

SqlQueryHelper::~SqlQueryHelper()
{
    // Cached queries refer to the connection, so they go before it is removed.
    preparedQueries.clear();
    releaseConnection();
}

// The source gives up ownership, so its destructor leaves the connection registered.
SqlQueryHelper::SqlQueryHelper(SqlQueryHelper&& other) noexcept
    : ownsConnection(std::exchange(other.ownsConnection, false)), connectionName(std::move(other.connectionName)),
      tableNames(std::move(other.tableNames)), cachingEnabled(other.cachingEnabled),
      preparedQueries(std::move(other.preparedQueries))
{
}

SqlQueryHelper& SqlQueryHelper::operator=(SqlQueryHelper&& other) noexcept
{
    if (this != &other) {
        // Drops this helper's own queries and connection first, as the destructor does.
        preparedQueries.clear();
        releaseConnection();
        ownsConnection = std::exchange(other.ownsConnection, false);
        connectionName = std::move(other.connectionName);
        tableNames = std::move(other.tableNames);
        cachingEnabled = other.cachingEnabled;
        preparedQueries = std::move(other.preparedQueries);
    }
    return *this;
}

void SqlQueryHelper::releaseConnection()
{
    // Ownership is cleared either way, so a second call does nothing.
    if (ownsConnection && QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    ownsConnection = false;
}

QSqlQuery SqlQueryHelper::prepareQuery(const QString& queryFile)
{
    if (cachingEnabled) {
        // Keyed by file path; a hit skips reading and preparing the file again.
        const auto cached = preparedQueries.constFind(queryFile);
        if (cached != preparedQueries.constEnd())
            return *cached;
    }
    QFile file(queryFile);
    if (!file.exists())
        fail(QStringLiteral("Query file doesn't exist"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Couldn't open query file"));
    const QString statement = QString::fromUtf8(file.readAll());
    QSqlQuery query(connection(connectionName));
    query.setForwardOnly(true);
    // A statement that does not prepare fails when it is executed.
    query.prepare(statement);
    if (cachingEnabled)
        preparedQueries.insert(queryFile, query);
    return query;
}

QSqlQuery SqlQueryHelper::execQuery(const QString& queryFile, const QString& errorContext,
                                    const QVariantMap& bindings)
{
    // Checked first because the connection may have been removed while this helper still holds its
    // name.
    if (!QSqlDatabase::contains(connectionName))
        fail(QStringLiteral("Connection doesn't exist anymore."));
    QSqlQuery query = prepareQuery(queryFile);
    // Values are bound on every call, so a cached query gets the values of this call for these
    // keys.
    for (auto binding = bindings.cbegin(); binding != bindings.cend(); ++binding)
        query.bindValue(binding.key(), binding.value());
    // For example, errorContext "Reading packages" gives "Reading
    // packages\nQuery:\n<statement>\nSql error: <driver text>".
    if (!query.exec())
        fail(errorContext + QStringLiteral("\nQuery:\n") + query.lastQuery() + QStringLiteral("\nSql error: ")
             + query.lastError().text());
    return query;
}

void SqlQueryHelper::setQueryCaching(bool enable)
{
    // Turning caching off drops every cached query, and turning it back on starts with an empty
    // cache.
    if (enable == cachingEnabled)
        return;
    cachingEnabled = enable;
    if (!enable)
        preparedQueries.clear();
}

void SqlQueryHelper::beginTransaction()
{
    // Acts on the named connection, borrowed or owned, and opens it if needed.
    connection(connectionName).transaction();
}

void SqlQueryHelper::commit()
{
    connection(connectionName).commit();
}

void SqlQueryHelper::rollback()
{
    connection(connectionName).rollback();
}

} // namespace tessvane
