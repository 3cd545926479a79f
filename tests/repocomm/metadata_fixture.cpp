/*
 * Helpers that the reader tests use to build SQLite files, present them as downloaded temporary
 * files, run a reader on the current thread and collect what it reports. sqliteDatabase and
 * metaDbTables produce the bytes, downloadedFile wraps them, runReader records each progress value
 * through a connection to the shared state before returning the final result and status, and
 * packagesOf reads every list entry into a vector.
 */
#include "metadata_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace zentor::test {

std::shared_ptr<QTemporaryFile> downloadedFile(const QByteArray& contents)
{
    // The shared pointer keeps the temporary file on disk for as long as any owner still holds it.
    auto file = std::make_shared<QTemporaryFile>();
    EXPECT_TRUE(file->open());
    file->write(contents);
    // The file is closed after writing, so the reader opens it by name itself.
    file->close();
    return file;
}

QByteArray sqliteDatabase(const QStringList& statements)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("meta.db"));
    // A fresh UUID name keeps this connection apart from the reader's connections and from other
    // calls.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        EXPECT_TRUE(database.open());
        for (const QString& statement : statements) {
            QSqlQuery query(database);
            // A failing statement is reported but does not stop the loop, so later statements
            // still run.
            EXPECT_TRUE(query.exec(statement)) << statement.toStdString() << ": "
                                               << query.lastError().text().toStdString();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // The bytes are read before the temporary directory, and the file in it, are deleted on
    // return.
    return file.readAll();
}

QStringList metaDbTables()
{
    // The order matters: tests drop the first entry to replace PackageMetaData and the last to
    // replace Titles.
    return {
        "CREATE TABLE PackageMetaData (id INTEGER PRIMARY KEY, name TEXT, version TEXT, architecture TEXT, "
        "installed_size INTEGER, provides TEXT, homepage TEXT, license TEXT)",
        "CREATE TABLE Dependencies (id INTEGER PRIMARY KEY, package_id INTEGER, dependencyName TEXT, "
        "operator TEXT, dependencyVersion TEXT)",
        "CREATE TABLE Descriptions (package_id INTEGER, locale TEXT, description TEXT)",
        "CREATE TABLE Maintainers (package_id INTEGER, maintainer TEXT)",
        "CREATE TABLE Titles (package_id INTEGER, locale TEXT, title TEXT)",
    };
}

ReaderRun runReader(Reader reader, const QUrl& baseUrl, std::shared_ptr<QTemporaryFile> file,
                    std::function<void(repocomm::SharedGetMetadataState&, quint64)> onProgress,
                    const repocomm::ListScope& scope)
{
    auto state = std::make_shared<repocomm::SharedGetMetadataState>();
    QList<quint64> progress;
    // With state as the context on this thread, the lambda runs during each emit, so progress
    // builds up in order while reader runs.
    QObject::connect(state.get(), &repocomm::SharedOperationState::progressChanged, state.get(),
                     [&](quint64 current, quint64 max) {
                         EXPECT_EQ(max, 100u);
                         progress.append(current);
                         // Called after the value is recorded, so a progress value that triggers
                         // an abort still appears in the list.
                         if (onProgress)
                             onProgress(*state, current);
                     });
    reader(baseUrl, scope, state, std::move(file));
    // The reader has returned by now, so the result and status read here are final.
    return {state->getResult(), progress, state->getStatus()};
}

QVector<repocomm::RepositoryPackage> packagesOf(const repocomm::PackageList& packages)
{
    QVector<repocomm::RepositoryPackage> read;
    for (qsizetype index = 0; index < packages.size(); ++index)
        read.append(packages.at(index).value());
    return read;
}

} // namespace zentor::test
