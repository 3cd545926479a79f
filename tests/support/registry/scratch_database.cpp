/*
 * Gives each ScratchDatabase a private Qt SQLite connection under a unique name, either to a new
 * file in its own temporary directory or, through attach, to an existing path. exec, scalar and
 * count all run through that connection and report failures with gtest EXPECT, which marks the
 * test failed without stopping it. close drops the connection once; the destructor calls it too.
 */
#include "scratch_database.h"

#include <QSqlError>
#include <QUuid>

#include <gtest/gtest.h>

namespace zentor::testing {

namespace {

QString openConnection(const QString& path)
{
    // A random connection name lets several objects, even on one file, coexist in Qt's global
    // connection list without replacing each other.
    const QString name = QStringLiteral("SCRATCH_") + QUuid::createUuid().toString();
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(path);
    EXPECT_TRUE(database.open()) << database.lastError().text().toStdString();
    // SQLite enables foreign keys per connection, so every new connection sets it.
    database.exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
    return name;
}

} // namespace

ScratchDatabase::ScratchDatabase(const QString& fileName)
    : dir(std::in_place)
{
    EXPECT_TRUE(dir->isValid());
    filePath = dir->filePath(fileName);
    handle.emplace(openConnection(filePath));
}

ScratchDatabase::ScratchDatabase(AttachTag, const QString& path) : filePath(path)
{
    handle.emplace(openConnection(filePath));
}

ScratchDatabase ScratchDatabase::attach(const QString& path)
{
    return ScratchDatabase(AttachTag{}, path);
}

ScratchDatabase::~ScratchDatabase()
{
    close();
}

QSqlDatabase ScratchDatabase::database() const
{
    return QSqlDatabase::database(handle->connectionName());
}

QSqlQuery ScratchDatabase::exec(const QString& sql) const
{
    QSqlQuery query(database());
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": "
                                 << query.lastError().text().toStdString();
    return query;
}

std::optional<QVariant> ScratchDatabase::scalar(const QString& sql) const
{
    QSqlQuery query = exec(sql);
    if (!query.next())
        return std::nullopt;
    return query.value(0);
}

int ScratchDatabase::count(const QString& table) const
{
    // -1 when the count query returns no row, e.g. after a failed statement.
    return scalar(QStringLiteral("SELECT count(*) FROM \"%1\";").arg(table)).value_or(-1).toInt();
}

void ScratchDatabase::close()
{
    // A second close, or the destructor after close, finds no handle and does nothing.
    if (!handle)
        return;
    database().close();
    handle.reset();
}

} // namespace zentor::testing
