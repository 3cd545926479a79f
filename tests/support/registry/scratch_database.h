#pragma once

#include "sql/db_connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>

namespace zentor::testing {

// An SQLite file in a temporary directory with a connection of its own
// (foreign keys on), for statements written by hand.
class ScratchDatabase {
public:
    // A new, empty database file named fileName in a fresh temporary directory.
    explicit ScratchDatabase(const QString& fileName = QStringLiteral("scratch.db"));
    // A raw connection to an existing file.
    static ScratchDatabase attach(const QString& path);

    ~ScratchDatabase();

    QString path() const { return filePath; }
    QSqlDatabase database() const;
    const dovrel4::util::DbConnection& connection() const { return *handle; }

    // Runs one statement; fails the current test when it does not run.
    QSqlQuery exec(const QString& sql) const;
    // The first column of the first row, or nothing.
    std::optional<QVariant> scalar(const QString& sql) const;
    // The number of rows of a table.
    int count(const QString& table) const;

    // Closes the connection so that the file can be copied or replaced.
    void close();

private:
    struct AttachTag {};
    ScratchDatabase(AttachTag, const QString& path);

    std::optional<QTemporaryDir> dir;
    QString filePath;
    std::optional<dovrel4::util::DbConnection> handle;
};

} // namespace zentor::testing
