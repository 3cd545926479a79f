/*
 * Tests the reader that turns a downloaded SQLite package database into repository metadata. Each
 * test builds a database from SQL statements, passes it through runReader and checks the outcome,
 * the reported progress values and the operation status. Cases cover row order, lenient field
 * parsing, filtering by a registry scope, limits on row counts and text lengths, refusal of views,
 * virtual tables and computed columns, unreadable or missing files, and aborts between stages.
 * After most runs the tests also check that the reader removed its named database connection,
 * whether it succeeded or failed.
 */
#include "download_fixture.h"
#include "metadata_fixture.h"

#include "repocomm/meta_db_reader.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {

using repocomm::Error;
using repocomm::RepositoryPackage;
using repocomm::error::ErrorCode;
using repocomm::status::OperationStatus;
using types::DependencyOperator;

const QUrl baseUrl("https://repo.example/repo/?token=abc");
// Progress values a full read reports, six stages in steps of 8 up to 100; abort tests compare
// prefixes of this list.
const QList<quint64> allStages{60, 68, 76, 84, 92, 100};

ReaderRun readDatabase(const QStringList& statements,
                       std::function<void(repocomm::SharedGetMetadataState&, quint64)> onProgress = {})
{
    // Each call writes a new database file, so runs never share state through the file.
    return runReader(repocomm::parseMetaDb, baseUrl, downloadedFile(sqliteDatabase(statements)),
                     std::move(onProgress));
}

QStringList withRows(const QStringList& rows)
{
    // Table creation has to come before the rows, because the inserts need the tables to exist.
    return metaDbTables() + rows;
}

bool leftAConnection()
{
    // Any connection still using the reader's name prefix shows that a read, even a failed one,
    // did not remove its connection.
    return !QSqlDatabase::connectionNames().filter("channel_metadata_db_connection_").isEmpty();
}

TEST(MetaDbReader, EmptyTablesGiveNoPackages)
{
    const ReaderRun run = readDatabase(metaDbTables());
    ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
    // Five empty tables are a valid list: no packages and no push value, and every stage still
    // reports progress.
    EXPECT_TRUE(run.result->packages.isEmpty());
    EXPECT_EQ(run.result->push, std::nullopt);
    EXPECT_EQ(run.progress, allStages);
    EXPECT_FALSE(leftAConnection());
}

TEST(MetaDbReader, ReadsEveryTableInAscendingIdOrder)
{
    // Ids 7 and 3 are inserted in that order; the result lists id 3 first, so rows come back
    // sorted by id, not by insertion.
    const ReaderRun run = readDatabase(withRows({
        "INSERT INTO PackageMetaData VALUES (7, 'tool', '1.2.0', 'any', 5000000000, 'tools', 'https://tool.example', "
        "'MIT')",
        "INSERT INTO PackageMetaData VALUES (3, 'base', '2.0', 'win32-release-amd64', 10, '', '', 'GPL')",
        "INSERT INTO Dependencies VALUES (1, 7, 'base', '>=', '2.0')",
        "INSERT INTO Dependencies VALUES (2, 7, 'extra', '', '')",
        "INSERT INTO Descriptions VALUES (7, 'en', 'A tool')",
        "INSERT INTO Descriptions VALUES (7, 'en', 'A better tool')",
        "INSERT INTO Maintainers VALUES (7, 'Ann')",
        "INSERT INTO Maintainers VALUES (7, 'Bob')",
        "INSERT INTO Titles VALUES (7, 'de', 'Werkzeug')",
        "INSERT INTO Titles VALUES (3, 'en', 'Base')",
    }));
    ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
    ASSERT_EQ(run.result->packages.size(), 2);

    RepositoryPackage base;
    base.name = "base";
    base.version = "2.0";
    base.architecture = "win32-release-amd64";
    base.installedSize = 10;
    base.license = "GPL";
    base.titles = {{"en", "Base"}};
    // The package URL is the base path plus the name and ".zentor"; the query of the base URL is
    // kept.
    base.url = QUrl("https://repo.example/repo/base.zentor?token=abc");
    EXPECT_EQ(packagesOf(run.result->packages).value(0), base);

    RepositoryPackage tool;
    tool.name = "tool";
    tool.version = "1.2.0";
    tool.architecture = "any";
    // The size is larger than 32 bits, so it must not be cut to a 32-bit value anywhere on the
    // way.
    tool.installedSize = 5000000000ULL;
    tool.provides = "tools";
    tool.homepage = QUrl("https://tool.example");
    tool.license = "MIT";
    // An empty operator and version give Any with an empty version.
    tool.dependencies = {{"base", DependencyOperator::GreaterOrEqual, "2.0"}, {"extra", DependencyOperator::Any, ""}};
    // Both descriptions use locale "en", and the later row replaces the earlier one. Maintainers,
    // by contrast, pile up in row order.
    tool.descriptions = {{"en", "A better tool"}};
    tool.maintainers = QStringList{"Ann", "Bob"};
    tool.titles = {{"de", "Werkzeug"}};
    tool.url = QUrl("https://repo.example/repo/tool.zentor?token=abc");
    EXPECT_EQ(packagesOf(run.result->packages).value(1), tool);
    EXPECT_EQ(run.progress, allStages);
}

TEST(MetaDbReader, OddRowsAreReadLeniently)
{
    struct Case {
        const char* name;
        QStringList statements;
        std::function<void(const QVector<RepositoryPackage>&)> check;
        QString expectedLog = {};
    };
    const Case cases[] = {
        {.name = "orphan dependency row",
         .statements = withRows({"INSERT INTO PackageMetaData (id, name) VALUES (1, 'tool')",
                                 "INSERT INTO Dependencies VALUES (1, 9, 'base', '', '')"}),
         .check =
             [](const QVector<RepositoryPackage>& packages) {
                 // Dependency package_id 9 has no metadata row, yet it still makes a second
                 // package, with an empty name and a URL of just ".zentor".
                 ASSERT_EQ(packages.size(), 2);
                 EXPECT_EQ(packages[1].name, "");
                 EXPECT_EQ(packages[1].url.toString(), "https://repo.example/repo/.zentor?token=abc");
                 EXPECT_EQ(packages[1].dependencies.size(), 1);
             }},
        {.name = "unknown operator keeps its version",
         .statements = withRows({"INSERT INTO PackageMetaData (id, name) VALUES (1, 'tool')",
                                 "INSERT INTO Dependencies VALUES (1, 1, 'base', '=', '2.0')"}),
         .check =
             [](const QVector<RepositoryPackage>& packages) {
                 ASSERT_EQ(packages.size(), 1);
                 // An unrecognised operator falls back to Any but keeps its version, and it logs
                 // under the parser category.
                 EXPECT_EQ(packages[0].dependencies.value(0),
                           (types::PackageDependency{"base", DependencyOperator::Any, "2.0"}));
             },
         .expectedLog = "zel.package.parser: Unknown or bad operator: \"=\""},
        {.name = "NULL values",
         .statements = withRows({"INSERT INTO PackageMetaData (id) VALUES (1)",
                                 "INSERT INTO Maintainers VALUES (1, NULL)"}),
         .check =
             [](const QVector<RepositoryPackage>& packages) {
                 ASSERT_EQ(packages.size(), 1);
                 // A NULL installed size reads as 0 and a NULL maintainer as an empty string. No
                 // download size is set from this table.
                 EXPECT_EQ(packages[0].installedSize, 0u);
                 EXPECT_EQ(packages[0].maintainers, QStringList{""});
                 EXPECT_EQ(packages[0].downloadSize, std::nullopt);
             }},
        {.name = "missing column",
         .statements = QStringList{"CREATE TABLE PackageMetaData (id INTEGER, name TEXT, extra TEXT)",
                                   "INSERT INTO PackageMetaData VALUES (1, 'tool', 'x')"}
                           + metaDbTables().mid(1),
         .check =
             [](const QVector<RepositoryPackage>& packages) {
                 ASSERT_EQ(packages.size(), 1);
                 // Columns missing from the table give default values instead of an error, and the
                 // extra column is ignored.
                 EXPECT_EQ(packages[0].name, "tool");
                 EXPECT_EQ(packages[0].installedSize, 0u);
                 EXPECT_EQ(packages[0].license, "");
             }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LogCapture log;
        const ReaderRun run = readDatabase(testCase.statements);
        ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
        testCase.check(packagesOf(run.result->packages));
        // Only cases that set expectedLog check the captured log; the others accept any log
        // output.
        if (!testCase.expectedLog.isEmpty()) {
            EXPECT_TRUE(log.contains(testCase.expectedLog)) << log.messages().join('\n').toStdString();
        }
    }
}

// Read for a registry, the database keeps the packages built for "any" or
// for the registry's architecture, of a version that the package check
// takes, with the rows of their own only.
TEST(MetaDbReader, ADatabaseReadForARegistryKeepsWhatTheRegistryCanHold)
{
    const repocomm::ListScope scope("win32-release-amd64");
    // Under the amd64 scope, only 'tool' (any) and 'native' remain. 'far' and id 4 are dropped for
    // their architecture. 'old', 'built' and 'hyphened' are dropped for their versions, even
    // though an unscoped read accepts '2.0' in the earlier test.
    const ReaderRun run = runReader(repocomm::parseMetaDb, baseUrl,
                                    downloadedFile(sqliteDatabase(withRows({
                                        "INSERT INTO PackageMetaData (id, name, version, architecture) VALUES "
                                        "(1, 'tool', '1.0.0', 'any'), (2, 'far', '1.0', 'win32-release-arm64'), "
                                        "(3, 'native', '2.0.0', 'win32-release-amd64'), (4, '', '', 'elsewhere'), "
                                        "(5, 'old', '1.0', 'any'), (6, 'built', '2.0.0+build.5', 'any'), "
                                        "(7, 'hyphened', '2.0.0-a-b', 'any')",
                                        "INSERT INTO Dependencies VALUES (1, 2, 'base', '', ''), "
                                        "(2, 9, 'orphan', '', ''), (3, 1, 'base', '>=', '1.0')",
                                        "INSERT INTO Titles VALUES (2, 'en', 'Far'), (3, 'en', 'Native'), (9, 'en', 'x')",
                                    }))),
                                    {}, scope);
    ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
    const QVector<RepositoryPackage> packages = packagesOf(run.result->packages);
    ASSERT_EQ(packages.size(), 2);
    EXPECT_EQ(packages[0].name, "tool");
    // Dependency 1 belongs to the dropped package 2 and dependency 2 to the missing package 9, so
    // only dependency 3 stays with 'tool'.
    EXPECT_EQ(packages[0].dependencies,
              (QVector<types::PackageDependency>{{"base", DependencyOperator::GreaterOrEqual, "1.0"}}));
    EXPECT_EQ(packages[1].name, "native");
    EXPECT_EQ(packages[1].titles, (QMap<QString, QString>{{"en", "Native"}}));
    EXPECT_TRUE(packages[1].dependencies.isEmpty());

    // 'far' has an empty version but is dropped for its architecture without complaint. 'tool' has
    // one too and is kept, so the check that fails names only package 2.
    const ReaderRun refused = runReader(
        repocomm::parseMetaDb, baseUrl,
        downloadedFile(sqliteDatabase(withRows({"INSERT INTO PackageMetaData (id, name, version, architecture) VALUES "
                                                "(1, 'far', '', 'win32-release-arm64'), (2, 'tool', '', 'any')"}))),
        {}, scope);
    EXPECT_EQ(refused.result, std::unexpected(Error(ErrorCode::FormatError,
                                                    "The package list of https://repo.example/repo/?token=abc has an "
                                                    "entry without a name or a version (package 2).")));
}

// No table is read beyond the entries a list may hold, whichever it is.
TEST(MetaDbReader, ATableOfMoreRowsThanAListMayHoldIsRefused)
{
    // A recursive CTE makes maximumEntries + 1 rows, one more than allowed. The message below
    // gives that limit as 4000000.
    const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                             .arg(repocomm::ListScope::maximumEntries + 1);
    const ReaderRun run = readDatabase(withRows({"INSERT INTO PackageMetaData (id, name, version, architecture) "
                                                 "VALUES (1, 'tool', '1.0', 'any')",
                                                 "INSERT INTO Maintainers " + rows + "SELECT 1, 'm' FROM n"}));
    EXPECT_EQ(run.result, std::unexpected(Error(ErrorCode::FormatError,
                                                "The package list of https://repo.example/repo/?token=abc holds more "
                                                "than 4000000 entries in its table Maintainers.")));
    // The connection is removed even when the read is refused partway through.
    EXPECT_FALSE(leftAConnection());
}

// Only tables of stored rows are read: a view (one whose rows never come
// among them), a virtual table or a column computed as it is read is refused
// before a row of it is asked for.
TEST(MetaDbReader, OnlyTablesOfStoredRowsAreRead)
{
    // This CTE never stops on its own. Reading from a view built on it would loop forever, so the
    // refusal has to come from the schema before any row is read.
    const QString endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    QStringList tables = metaDbTables();
    // removeLast drops the Titles definition, which metaDbTables keeps last, so each case can
    // supply its own Titles.
    tables.removeLast();
    const QString list = "The package list of https://repo.example/repo/?token=abc ";
    const struct {
        const char* what;
        QStringList statements;
        QString refusal;
    } cases[] = {
        {.what = "a view that never yields a row",
         .statements = QStringList{"CREATE VIEW PackageMetaData AS " + endless
                                   + "SELECT i AS id, 'tool' AS name FROM n WHERE i < 0"}
                       + metaDbTables().mid(1),
         .refusal = list + "holds PackageMetaData as a view, not as a table of stored rows."},
        {.what = "a view of another case",
         .statements = tables + QStringList{"CREATE VIEW titles AS SELECT 1 AS package_id, 'en' AS locale, 'x' AS title"},
         .refusal = list + "holds Titles as a view, not as a table of stored rows."},
        {.what = "a virtual table",
         .statements = tables + QStringList{"CREATE VIRTUAL TABLE Titles USING fts5(package_id, locale, title)"},
         .refusal = list + "holds Titles as a virtual table, not as a table of stored rows."},
        {.what = "a computed column",
         .statements = tables + QStringList{"CREATE TABLE Titles (package_id INTEGER, locale TEXT, "
                                            "title TEXT AS (printf('%.*c', 1000000000, 'x')))"},
         .refusal = list + "computes the column title of its table Titles as it is read."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const ReaderRun run = readDatabase(each.statements);
        EXPECT_EQ(run.result, std::unexpected(Error(ErrorCode::FormatError, each.refusal)))
            << (run.result ? QString("read") : run.result.error().message).toStdString();
        EXPECT_FALSE(leftAConnection());
    }

    // A column stored as it was computed when the row was written is read.
    const ReaderRun stored = readDatabase(
        tables + QStringList{"INSERT INTO PackageMetaData (id, name) VALUES (1, 'tool')",
                             "CREATE TABLE Titles (package_id INTEGER, locale TEXT, "
                             "title TEXT AS ('T' || locale) STORED)",
                             "INSERT INTO Titles (package_id, locale) VALUES (1, 'en')"});
    ASSERT_TRUE(stored.result) << stored.result.error().message.toStdString();
    EXPECT_EQ(packagesOf(stored.result->packages).value(0).titles, (QMap<QString, QString>{{"en", "Ten"}}));
}

// A row with a text longer than a list may hold refuses the list, whichever
// table and column hold it; one as long as it may be is read whole.
TEST(MetaDbReader, ARowWithATextPastTheLengthAListMayHoldIsRefused)
{
    const qsizetype longest = repocomm::ListScope::maximumTextLength;
    // SQLite's printf with '%.*c' repeats 'x' the given number of times, so text is exactly
    // maximumTextLength characters and past is one more.
    const QString text = QStringLiteral("printf('%.*c', %1, 'x')").arg(longest);
    const QString past = QStringLiteral("printf('%.*c', %1, 'x')").arg(longest + 1);
    const QString tool = "INSERT INTO PackageMetaData (id, name, version) VALUES (1, 'tool', '1.0')";
    const struct {
        const char* table;
        QStringList rows;
    } cases[] = {
        {"PackageMetaData", {tool, "INSERT INTO PackageMetaData (id, name, homepage) VALUES (2, 'x', " + past + ")"}},
        {"Dependencies", {tool, "INSERT INTO Dependencies VALUES (1, 1, 'base', '>=', '1.0')",
                          "INSERT INTO Dependencies VALUES (2, 1, 'base', '>=', " + past + ")"}},
        {"Descriptions", {tool, "INSERT INTO Descriptions VALUES (1, 'de', 'd')",
                          "INSERT INTO Descriptions VALUES (1, 'en', " + past + ")"}},
        {"Maintainers", {tool, "INSERT INTO Maintainers VALUES (1, 'Ann')",
                         "INSERT INTO Maintainers VALUES (1, " + past + ")"}},
        {"Titles", {tool, "INSERT INTO Titles VALUES (1, 'de', 't')", "INSERT INTO Titles VALUES (1, " + past + ", 't')"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.table);
        const ReaderRun run = readDatabase(withRows(each.rows));
        // In each case the long value is in the second row read from the table, and the message
        // quotes the limit as 1048576.
        EXPECT_EQ(run.result, std::unexpected(Error(ErrorCode::FormatError,
                                                    QStringLiteral("The package list of https://repo.example/repo/"
                                                                   "?token=abc has a text of more than 1048576 "
                                                                   "characters in row 2 of its table %1.")
                                                        .arg(each.table))));
        EXPECT_FALSE(leftAConnection());
    }

    const ReaderRun whole = readDatabase(withRows({tool, "INSERT INTO Descriptions VALUES (1, 'en', " + text + ")"}));
    ASSERT_TRUE(whole.result) << whole.result.error().message.toStdString();
    // A text of exactly the limit is accepted and kept whole, not shortened.
    EXPECT_EQ(packagesOf(whole.result->packages).value(0).descriptions.value("en"), QString(longest, 'x'));
}

TEST(MetaDbReader, InstalledSizesAreSixtyFourBitCounts)
{
    struct Case {
        const char* value;
        std::optional<quint64> expected;
    };
    // NULL and non-numeric text give 0. Reals are cut toward zero, so 12.9 gives 12 and -0.5 gives
    // 0. A negative integer (-1) and 9e999, which is too large to hold, give no value.
    const Case cases[] = {
        {.value = "NULL", .expected = 0},
        {.value = "'abc'", .expected = 0},
        {.value = "12", .expected = 12},
        {.value = "5000000000", .expected = 5000000000ULL},
        {.value = "-1", .expected = std::nullopt},
        {.value = "12.9", .expected = 12},
        {.value = "-0.5", .expected = 0},
        {.value = "9e999", .expected = std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.value);
        const ReaderRun run = readDatabase(withRows(
            {QStringLiteral("INSERT INTO PackageMetaData (id, installed_size) VALUES (1, %1)").arg(testCase.value)}));
        ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
        EXPECT_EQ(packagesOf(run.result->packages).value(0).installedSize, testCase.expected);
    }
}

TEST(MetaDbReader, UnreadableDatabasesFailWithTheStatementAndTheDriverText)
{
    struct Case {
        const char* name;
        QByteArray contents;
        QString expectedStart;
    };
    QStringList withoutTitles = metaDbTables();
    withoutTitles.removeLast();
    // Every failure to read starts with this prefix, followed by the failing statement and the
    // driver's error text.
    const QString unreadable = "The package list of " + baseUrl.toString() + " cannot be read: ";
    const Case cases[] = {
        {.name = "missing table", .contents = sqliteDatabase(withoutTitles),
         .expectedStart =
             unreadable + "Can't read titles from database\nQuery:\nSELECT * FROM Titles;\r\n\nSql error: "},
        {.name = "garbage bytes",
         .contents = QByteArray(4096, '\x5a'),
         .expectedStart = unreadable
                          + "Can't read packages meta data from database\nQuery:\nSELECT * FROM PackageMetaData;"
                            "\r\n\nSql error: "},
        {.name = "empty file",
         .contents = QByteArray(),
         .expectedStart = unreadable
                          + "Can't read packages meta data from database\nQuery:\nSELECT * FROM PackageMetaData;"
                            "\r\n\nSql error: "},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ReaderRun run = runReader(repocomm::parseMetaDb, baseUrl, downloadedFile(testCase.contents));
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().code, ErrorCode::FormatError);
        EXPECT_TRUE(run.result.error().message.startsWith(testCase.expectedStart))
            << run.result.error().message.toStdString();
        // The message must be longer than its expected start, which shows the driver's error text
        // was actually appended.
        EXPECT_GT(run.result.error().message.size(), testCase.expectedStart.size());
        // A failed read still ends as Finished, not Cancelled; only an abort gives Cancelled.
        EXPECT_EQ(run.status, OperationStatus::Finished);
        EXPECT_FALSE(leftAConnection());
    }
}

TEST(MetaDbReader, AMissingFileFails)
{
    std::shared_ptr<QTemporaryFile> file = downloadedFile(sqliteDatabase(metaDbTables()));
    // The temporary file object is still alive but its path is gone, so the reader sees a missing
    // file rather than an empty one.
    ASSERT_TRUE(QFile::remove(file->fileName()));
    const ReaderRun run = runReader(repocomm::parseMetaDb, baseUrl, file);
    EXPECT_EQ(run.result, std::unexpected(Error(ErrorCode::FormatError, "The package list of " + baseUrl.toString()
                                                                          + " cannot be read: Database file doesn't "
                                                                            "exist")));
}

// The request is only looked at between stages: a stage that started completes.
TEST(MetaDbReader, AnAbortIsSeenBeforeTheNextStage)
{
    // Aborts at the first stage, a middle stage and the last stage before 100.
    for (const quint64 abortAt : {60u, 84u, 92u}) {
        SCOPED_TRACE(abortAt);
        const ReaderRun run = readDatabase(
            withRows({"INSERT INTO PackageMetaData (id, name) VALUES (1, 'tool')"}),
            [abortAt](repocomm::SharedGetMetadataState& state, quint64 progress) {
                // The abort is requested from inside the progress callback, so it is seen at the
                // reader's next check between stages.
                if (progress == abortAt)
                    state.requestAbort();
            });
        EXPECT_EQ(run.result, std::unexpected(Error(ErrorCode::OperationCancelled, "Abort requested")));
        EXPECT_EQ(run.status, OperationStatus::Cancelled);
        // Progress stops at the value that triggered the abort, so no stage after it begins.
        EXPECT_EQ(run.progress, allStages.mid(0, allStages.indexOf(abortAt) + 1));
        EXPECT_FALSE(leftAConnection());
    }
}

TEST(MetaDbReader, ConnectionNamesAreNewEachTime)
{
    const QString first = repocomm::metadataConnectionName();
    EXPECT_TRUE(first.startsWith("channel_metadata_db_connection_{"));
    EXPECT_TRUE(first.endsWith("}"));
    // Two calls in a row give different names, so reads running at the same time do not share a
    // connection.
    EXPECT_NE(first, repocomm::metadataConnectionName());
}

} // namespace
} // namespace zentor::test
