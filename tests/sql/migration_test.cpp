/*
 * Tests how migration scripts get their numbers from file names, how they split into statements,
 * how a set loads them and C++ migrations, and how it runs them. Scripts are written into
 * temporary folders and loaded with loadSqlMigrations. The set is then run on a scratch database
 * from a starting number. Each migration adds a row to a journal table, so the rows, read in
 * insertion order, show which migrations ran and in what order. The failing cases check that a run
 * leaves nothing behind and logs the query that failed.
 */
#include "sql/migration.h"
#include "sql/migration_set.h"

#include "message_capture.h"
#include "scratch_database.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dovrel4;
using zentor::testing::ScratchDatabase;

namespace {

// A directory of migration scripts written by the test.
class ScriptDir {
public:
    void write(const QString& name, const QString& text) const
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QString path() const { return dir.path(); }

private:
    // QTemporaryDir deletes the folder and its files when it is destroyed, so each ScriptDir,
    // including each loop pass below, starts empty.
    QTemporaryDir dir;
};

std::vector<QString> splitScript(const QString& text)
{
    // Only the statements are looked at; the name just fills the constructor.
    return SqlMigration("script.sql", text).statements;
}

QStringList journal(const ScratchDatabase& db)
{
    QStringList steps;
    // Ordering by rowid gives insertion order, which is the order the migrations ran.
    QSqlQuery query = db.exec("SELECT step FROM journal ORDER BY rowid;");
    while (query.next())
        steps << query.value(0).toString();
    return steps;
}

} // namespace

TEST(MigrationNumber, ReadsTheLeadingDigits)
{
    // "7_rename" shows an underscore also ends the number. "07.sql" has a number but no name after
    // it. "99999999999" does not fit in an int; all three of these and a name without leading
    // digits give nullopt.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"01-create-meta.sql", 1},
        {"16-add-process-type-to-mac-service.sql", 16},
        {"7_rename.sql", 7},
        {"create.sql", std::nullopt},
        {"07.sql", std::nullopt},
        {"a01-create.sql", std::nullopt},
        {"99999999999-huge.sql", std::nullopt},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(migrationNumber(name), number) << name;
}

TEST(SqlMigration, SplitsScriptsIntoStatements)
{
    // Worked cases: CRLF becomes LF, indentation and trailing "--" comments are stripped, and
    // blank and comment-only lines go. A statement ends only at a semicolon that ends a line, so
    // "SELECT 1; SELECT 2;" stays one statement. A script of only comments still yields one empty
    // statement.
    const std::pair<QString, std::vector<QString>> cases[] = {
        {"CREATE TABLE a (x);\nCREATE TABLE b (y);\n\n\n", {"CREATE TABLE a (x);", "CREATE TABLE b (y);"}},
        {"CREATE TABLE a (\r\n  \"type\" text not null, -- 'installed', 'repository'\r\n  y\r\n);\r\n",
         {"CREATE TABLE a (\n\"type\" text not null,\ny\n);"}},
        {"-- only a comment\nSELECT 1;", {"SELECT 1;"}},
        {"SELECT 1; SELECT 2;\n", {"SELECT 1; SELECT 2;"}},
        {"SELECT 1\n", {"SELECT 1"}},
        {"-- nothing\n\n-- at all\n", {""}},
    };
    for (const auto& [script, statements] : cases)
        EXPECT_EQ(splitScript(script), statements) << script.toStdString();
}

TEST(SqlMigration, ReadsFilesAndNamesThemByFileName)
{
    ScriptDir scripts;
    scripts.write("08-create-pkg-operation-history.sql", "SELECT 1;\n");
    const auto migration = SqlMigration::fromFile(scripts.path() + "/08-create-pkg-operation-history.sql");
    ASSERT_TRUE(migration);
    EXPECT_EQ(migration->description(), "SQL: 08-create-pkg-operation-history.sql");
    // A file that cannot be read gives an empty result rather than a migration.
    EXPECT_FALSE(SqlMigration::fromFile(scripts.path() + "/missing.sql"));
}

TEST(SqlMigration, EmptyStatementRunsNothing)
{
    ScratchDatabase db;
    SqlMigration onlyComments("c.sql", "-- nothing here\n");
    QSqlDatabase database = db.database();
    // The empty statement left by a comment-only script must not make the run fail.
    EXPECT_TRUE(onlyComments.run(database));
}

TEST(MigrationSet, RefusesDirectoriesWithBadNames)
{
    // Refused: a .sql file with no number, a number with no name, a number that is not leading,
    // and a number used twice.
    const std::vector<std::vector<QString>> badDirectories = {
        {"01-a.sql", "create.sql"},
        {"01-a.sql", "02.sql"},
        {"a-01.sql"},
        {"05-one.sql", "05-two.sql"},
    };
    for (const auto& names : badDirectories) {
        ScriptDir scripts;
        for (const QString& name : names)
            scripts.write(name, "SELECT 1;\n");
        MigrationSet set;
        EXPECT_FALSE(set.loadSqlMigrations(scripts.path(), ".sql")) << names.front().toStdString();
        // A refused folder adds none of its scripts, not even the valid ones.
        EXPECT_TRUE(set.migrations.empty());
    }

    ScriptDir taken;
    taken.write("03-x.sql", "SELECT 1;\n");
    taken.write("04-y.sql", "SELECT 1;\n");
    MigrationSet set;
    ASSERT_TRUE(set.addCppMigration(4, [](QSqlDatabase&) { return true; }));
    // 04-y.sql collides with the C++ migration already numbered 4, so the whole folder is refused
    // and only the C++ migration stays.
    EXPECT_FALSE(set.loadSqlMigrations(taken.path(), ".sql"));
    EXPECT_EQ(set.migrations.size(), 1u);
    EXPECT_FALSE(set.addCppMigration(4, [](QSqlDatabase&) { return true; }));

    EXPECT_FALSE(MigrationSet().loadSqlMigrations(taken.path() + "/missing", ".sql"));
    ScriptDir empty;
    // A missing folder is an error, but an empty one loads fine with nothing in it.
    EXPECT_TRUE(MigrationSet().loadSqlMigrations(empty.path(), ".sql"));
}

TEST(MigrationSet, RunsFromTheGivenNumberInAscendingOrder)
{
    ScratchDatabase db;
    db.exec("CREATE TABLE journal (step text);");
    ScriptDir scripts;
    // The numbers 1, 2 and 10 would sort as 1, 10, 2 by name, so the journal order proves the sort
    // is numeric.
    for (const char* name : {"1-one.sql", "2-two.sql", "10-ten.sql"})
        scripts.write(name, QStringLiteral("INSERT INTO journal VALUES ('%1');\n").arg(name));
    scripts.write("notes.txt", "not a script");
    MigrationSet set;
    ASSERT_TRUE(set.loadSqlMigrations(scripts.path(), ".sql"));

    QSqlDatabase database = db.database();
    // The start number is inclusive: migration 2 runs and migration 1 is skipped.
    ASSERT_TRUE(set.run(database, 2));
    EXPECT_EQ(journal(db), QStringList({"2-two.sql", "10-ten.sql"}));

    MessageCapture log;
    // Starting past the last number runs nothing and still counts as success.
    ASSERT_TRUE(set.run(database, 11));
    EXPECT_EQ(journal(db).size(), 2);
    EXPECT_TRUE(log.contains(QtDebugMsg, "Finished migrations successfully."));
}

TEST(MigrationSet, FailingStatementUndoesTheWholeRun)
{
    ScratchDatabase db;
    db.exec("CREATE TABLE journal (step text);");
    ScriptDir scripts;
    scripts.write("1-first.sql", "INSERT INTO journal VALUES ('first');\n");
    scripts.write("2-second.sql", "CREATE TABLE made (x);\nINSERT INTO journal VALUES ('second');\n"
                                  "INSERT INTO missing VALUES (1);\n");
    scripts.write("3-third.sql", "INSERT INTO journal VALUES ('third');\n");
    MigrationSet set;
    ASSERT_TRUE(set.loadSqlMigrations(scripts.path(), ".sql"));

    MessageCapture log;
    QSqlDatabase database = db.database();
    EXPECT_FALSE(set.run(database, 0));
    EXPECT_TRUE(journal(db).isEmpty());
    EXPECT_FALSE(db.database().tables().contains("made"));
    EXPECT_TRUE(log.contains(QtDebugMsg, "Query 2 in \"2-second.sql\" failed."));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "failed!"));
}

TEST(MigrationSet, FailedCommitIsAFailure)
{
    ScratchDatabase db;
    db.exec("CREATE TABLE parent (id integer primary key);");
    // The deferred foreign key lets the orphan row in, and the check fails only at COMMIT. The
    // migration itself returns true, so only the commit result can report the failure.
    db.exec("CREATE TABLE child (parent_id integer references parent(id) "
            "deferrable initially deferred);");
    MigrationSet set;
    set.addCppMigration(1, [](QSqlDatabase& database) {
        database.exec("CREATE TABLE extra (x);");
        database.exec("INSERT INTO child VALUES (42);");
        return true;
    });
    QSqlDatabase database = db.database();
    EXPECT_FALSE(set.run(database, 0));
    EXPECT_EQ(db.count("child"), 0);
    EXPECT_FALSE(db.database().tables().contains("extra"));
}

TEST(MigrationSet, InsideAnOpenTransactionLeavesItToItsOwner)
{
    ScratchDatabase db;
    db.exec("CREATE TABLE journal (step text);");
    MigrationSet set;
    set.addCppMigration(1, [](QSqlDatabase& database) {
        database.exec("INSERT INTO journal VALUES ('inner');");
        return true;
    });
    QSqlDatabase database = db.database();
    // The caller's rollback removes the row, which shows that run did not commit the caller's
    // transaction.
    ASSERT_TRUE(database.transaction());
    EXPECT_TRUE(set.run(database, 0));
    ASSERT_TRUE(database.rollback());
    EXPECT_TRUE(journal(db).isEmpty());
}
