/*
 * Tests SqlQueryHelper, which opens an SQLite file under a named Qt connection, reads statements
 * from files, binds named values and runs them, throwing std::runtime_error with a descriptive
 * text on each failure. The fixture writes a small Items database into a temporary directory and
 * writes statement files on demand; thrownText turns a thrown runtime_error into its text for
 * comparison. The tests cover who removes the connection (only a helper that added it, and after a
 * move only the target), each failure text, creating a missing database when the last constructor
 * argument is false, and statement caching.
 */
#include "download_fixture.h"
#include "metadata_fixture.h"

#include "repocomm/sql_query_helper.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zentor::test {
namespace {

using tessvane::SqlQueryHelper;

// A database and statement files in a temporary directory.
class SqlQueryHelperTest : public ::testing::Test {
protected:
    SqlQueryHelperTest()
    {
        // Writes the bytes sqliteDatabase returns as items.db, so each test starts with Items
        // holding ids 1 and 2.
        QFile database(databasePath());
        database.open(QIODevice::WriteOnly);
        database.write(sqliteDatabase({"CREATE TABLE Items (id INTEGER, name TEXT)",
                                       "INSERT INTO Items VALUES (1, 'one')", "INSERT INTO Items VALUES (2, 'two')"}));
    }

    QString databasePath() const { return directory.filePath("items.db"); }
    QString statement(const QString& name, const QByteArray& text)
    {
        const QString path = directory.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }
    // Qt keeps connection names process-wide, so each test takes a fresh UUID to avoid clashing
    // with another's connection.
    static QString newName() { return QUuid::createUuid().toString(); }

    QTemporaryDir directory;
};

// The text of the exception the call throws, or none.
template <typename Call>
std::optional<QString> thrownText(Call call)
{
    // Only runtime_error is caught; any other exception leaves the lambda and fails the test.
    try {
        call();
    } catch (const std::runtime_error& failure) {
        return QString::fromUtf8(failure.what());
    }
    return std::nullopt;
}

TEST_F(SqlQueryHelperTest, RunsAStatementWithBindings)
{
    const QString name = newName();
    {
        SqlQueryHelper helper(QFileInfo(databasePath()), name, true);
        EXPECT_EQ(helper.tables(), QStringList{"Items"});
        // Binding :id to 2 selects the single row "two"; the trailing CRLF in the file does not
        // stop the statement.
        QSqlQuery query = helper.execQuery(statement("byId.sql", "SELECT name FROM Items WHERE id = :id;\r\n"),
                                           "context", {{":id", 2}});
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), "two");
        EXPECT_FALSE(query.next());
    }
    // The helper added this connection, so its destruction removed it.
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST_F(SqlQueryHelperTest, FailuresThrowTheirText)
{
    const QString name = newName();
    SqlQueryHelper helper(QFileInfo(databasePath()), name, true);
    const QString missingTable = statement("missing.sql", "SELECT * FROM Nothing;\r\n");
    const std::optional<QString> text = thrownText([&] { helper.execQuery(missingTable, "Can't read", {}); });
    ASSERT_TRUE(text);
    // The text is the context, then "Query:" and the file's text verbatim with its CRLF, then "Sql
    // error: " and the driver's message, which names the missing table.
    EXPECT_TRUE(text->startsWith("Can't read\nQuery:\nSELECT * FROM Nothing;\r\n\nSql error: ")) << text->toStdString();
    EXPECT_TRUE(text->contains("Nothing")) << text->toStdString();

    EXPECT_EQ(thrownText([&] { helper.execQuery(directory.filePath("absent.sql"), "c", {}); }),
              "Query file doesn't exist");
    // A directory exists but cannot be opened as a statement file, which gives a different text
    // from a missing file.
    EXPECT_EQ(thrownText([&] { helper.prepareQuery(directory.path()); }), "Couldn't open query file");
    // A failed statement leaves the helper usable.
    EXPECT_TRUE(helper.execQuery(statement("all.sql", "SELECT * FROM Items;"), "c", {}).next());

    // With true, a missing database file is refused; with false, a path whose folders do not exist
    // cannot be created and opening fails.
    EXPECT_EQ(thrownText([&] { SqlQueryHelper(QFileInfo(directory.filePath("absent.db")), newName(), true); }),
              "Database file doesn't exist");
    EXPECT_EQ(thrownText([&] { SqlQueryHelper(QFileInfo(directory.filePath("no/such/folder/x.db")), newName(), false); }),
              "Couldn't open database");

    QSqlDatabase::removeDatabase(name);
    // Removing the connection from outside makes later calls fail with this text instead of using
    // the gone connection.
    EXPECT_EQ(thrownText([&] { helper.execQuery(missingTable, "c", {}); }), "Connection doesn't exist anymore.");
}

TEST_F(SqlQueryHelperTest, UsesButKeepsAConnectionThatIsRegisteredAlready)
{
    const QString name = newName();
    {
        // The block drops this handle; the registration under name stays for the helper to find.
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", name);
        database.setDatabaseName(databasePath());
    }
    {
        SqlQueryHelper helper(QFileInfo(databasePath()), name, true);
        EXPECT_TRUE(helper.execQuery(statement("all.sql", "SELECT * FROM Items;"), "c", {}).next());
    }
    // The helper did not add this connection, so it left it registered and the test removes it.
    EXPECT_TRUE(QSqlDatabase::contains(name));
    QSqlDatabase::removeDatabase(name);
}

TEST_F(SqlQueryHelperTest, AMissingFileMayBeCreatedEmpty)
{
    const QString path = directory.filePath("new.db");
    // With false the helper creates the missing file, which starts without tables.
    SqlQueryHelper helper(QFileInfo(path), newName(), false);
    EXPECT_TRUE(helper.tables().isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(SqlQueryHelperTest, OnlyTheMovedToHelperRemovesTheConnection)
{
    const QString name = newName();
    std::optional<SqlQueryHelper> target;
    {
        SqlQueryHelper source(QFileInfo(databasePath()), name, true);
        target.emplace(std::move(source));
    }
    // The moved-from source's destruction left the connection in place; only resetting the target
    // removed it.
    EXPECT_TRUE(QSqlDatabase::contains(name));
    target.reset();
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST_F(SqlQueryHelperTest, CachedStatementsAreNotReadAgain)
{
    SqlQueryHelper helper(QFileInfo(databasePath()), newName(), true);
    const QString file = statement("all.sql", "SELECT * FROM Items;");
    // With caching on, prepareQuery reads the file once and execQuery runs the kept text after the
    // file is deleted.
    helper.setQueryCaching(true);
    helper.prepareQuery(file);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(helper.execQuery(file, "c", {}).next());
    helper.setQueryCaching(false);
    // With caching off, prepareQuery reads the file again and finds it gone.
    EXPECT_EQ(thrownText([&] { helper.prepareQuery(file); }), "Query file doesn't exist");
}

} // namespace
} // namespace zentor::test
