#pragma once

#include <QFileInfo>
#include <QMap>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tessvane {

// Runs SQL statements kept in files against one SQLite file through a named
// connection. Every failure throws std::runtime_error with a text that says
// what went wrong. Made, used and destroyed on one thread.
class SqlQueryHelper {
public:
    // Uses the connection of that name when it is registered already (and
    // leaves it registered); otherwise opens a new one and owns it.
    SqlQueryHelper(const QFileInfo& dbFile, QString connectionName, bool mustExist);
    // Every query obtained from the helper must be gone by now.
    ~SqlQueryHelper();
    SqlQueryHelper(SqlQueryHelper&& other) noexcept;
    SqlQueryHelper& operator=(SqlQueryHelper&& other) noexcept;
    SqlQueryHelper(const SqlQueryHelper&) = delete;
    SqlQueryHelper& operator=(const SqlQueryHelper&) = delete;

    // Prepared, bound (keys carry the leading ":") and executed; positioned
    // before its first row, forward only.
    QSqlQuery execQuery(const QString& queryFile, const QString& errorContext, const QVariantMap& bindings);
    QSqlQuery prepareQuery(const QString& queryFile);
    void setQueryCaching(bool enable);
    void beginTransaction();
    void commit();
    void rollback();
    QStringList tables() const { return tableNames; }

private:
    void releaseConnection();

    bool ownsConnection = false;
    QString connectionName;
    QStringList tableNames;
    bool cachingEnabled = false;
    QMap<QString, QSqlQuery> preparedQueries;
};

} // namespace tessvane
