/*
 * Checks the SQL text and named bindings built for delete, select, insert and update statements
 * and for the where clauses of generic, subselect and value-list specifications. Some of these
 * statements are then run on scratch SQLite databases. Values must reach the database only as
 * bindings, and statements that cannot be prepared must not execute. A subselect must be read
 * through an index or by a scan as it requests, and native row reads must return the stored values
 * or the driver's error. The expected cases are built once as a table and compared by exact text
 * and by the full bindings map, each traced under its label.
 */
#include "sql/specification.h"
#include "sql/statement.h"
#include "sql/native_rows.h"
#include "sql/statement_exec.h"

#include "scratch_database.h"

#include <QSqlError>

#include <gtest/gtest.h>

using namespace dovrel4::repo;

namespace {

// actual is built by the builder under test when the table is made. expectedBindings must equal
// the statement's map exactly, so a missing or extra binding fails.
struct StatementCase {
    const char* what;
    Statement actual;
    QString expectedText;
    QVariantMap expectedBindings;
};

std::vector<StatementCase> statementCases()
{
    const GenericSpecification none{};
    const AllRowsSpecification<Specification> allRows;
    // Reused below: byName checks the prefix handling, and byType sits innermost in the nested
    // selections.
    const GenericSpecification byName(Condition{"name", "zlib", Comparison::Equal});
    const GenericSpecification byTwo{{"name", "zlib", Comparison::Equal},
                                     {"type", "installed", Comparison::NotEqual}};
    const GenericSpecification byRecord(Condition{"record_id", 7, Comparison::Equal});
    const GenericSpecification byType(Condition{"type", "repository", Comparison::Equal});
    const SubselectSpecification ofPackages("package_id", "packages", "package_id", byType);
    // Two levels of nesting. Only the innermost condition binds a value (:type); the outer levels
    // add only text.
    const SubselectSpecification ofTitles("title_id", "titles", "title_id", ofPackages);
    const SubselectSpecification ofEveryPackage("package_id", "packages", "package_id", none);
    // Combines a value list with further conditions. The expected text has those conditions first,
    // then the list.
    const ValueListSpecification ofNames("name", {"zlib", "curl"}, byType);
    const SubselectSpecification ofNamedPackages("package_id", "packages", "package_id", ofNames);
    // Rules pinned by these cases. An empty and an all-rows specification both give no where
    // clause. A prefix changes binding names only, never column names. A value list binds one JSON
    // array under <column>_list and reads it with json_each. A limit of -1 or 0 and an order on an
    // empty column add nothing. insert sorts columns by key (value, key becomes key, value).
    // update prefixes assignments with upd_ and conditions with cond_, so record_id can bind both
    // 9 and 7.
    return {
        {.what = "delete through an empty specification", .actual = deleteStatement("files", none),
         .expectedText = "delete from files;", .expectedBindings = {}},
        {.what = "delete through the all-rows specification", .actual = deleteStatement("files", allRows),
         .expectedText = "delete from files;", .expectedBindings = {}},
        {.what = "where clause without prefix", .actual = byName.whereClause(""),
         .expectedText = R"(where ("name" = :name))", .expectedBindings = {{":name", "zlib"}}},
        {.what = "where clause with a prefix", .actual = byName.whereClause("cond_"),
         .expectedText = R"(where ("name" = :cond_name))", .expectedBindings = {{":cond_name", "zlib"}}},
        {.what = "two conditions in the order given", .actual = byTwo.whereClause(""),
         .expectedText = R"(where ("name" = :name) and ("type" <> :type))",
         .expectedBindings = {{":name", "zlib"}, {":type", "installed"}}},
        {.what = "delete through nested selections",
         .actual = deleteStatement("localized_titles", ofTitles),
         .expectedText = R"(delete from localized_titles where ("title_id" in (select "title_id" from "titles" )"
                         R"(where ("package_id" in (select "package_id" from "packages" where ("type" = :type)))));)",
         .expectedBindings = {{":type", "repository"}}},
        {.what = "a list of values, bound as one array",
         .actual = ValueListSpecification("package_id", {3, 5, 8}).whereClause(""),
         .expectedText = R"(where ("package_id" in (select "value" from json_each(:package_id_list))))",
         .expectedBindings = {{":package_id_list", "[3,5,8]"}}},
        {.what = "a list of values after further conditions, nested",
         .actual = selectStatement("titles", "*", ofNamedPackages, -1, {}),
         .expectedText = R"(select * from "titles" where ("package_id" in (select "package_id" from "packages" )"
                         R"(where ("type" = :type) and ("name" in (select "value" from json_each(:name_list)))));)",
         .expectedBindings = {{":type", "repository"}, {":name_list", R"(["zlib","curl"])"}}},
        {.what = "selection without inner conditions", .actual = ofEveryPackage.whereClause("cond_"),
         .expectedText = R"(where ("package_id" in (select "package_id" from "packages")))", .expectedBindings = {}},
        {.what = "newest history row",
         .actual = selectStatement("pkg_operation_history", "*", none, 1,
                                   OrderBy{"record_id", SortOrder::Descending}),
         .expectedText = R"(select * from "pkg_operation_history" order by "record_id" desc limit "1";)",
         .expectedBindings = {}},
        {.what = "select without limit and order", .actual = selectStatement("packages", "*", allRows, -1, {}),
         .expectedText = R"(select * from "packages";)", .expectedBindings = {}},
        {.what = "select with where, ascending order and limit",
         .actual = selectStatement("packages", "*", byName, 20, OrderBy{"version", SortOrder::Ascending}),
         .expectedText = R"(select * from "packages" where ("name" = :name) order by "version" asc limit "20";)",
         .expectedBindings = {{":name", "zlib"}}},
        {.what = "order with an empty column adds nothing",
         .actual = selectStatement("packages", "*", none, 0, OrderBy{"", SortOrder::Descending}),
         .expectedText = R"(select * from "packages";)", .expectedBindings = {}},
        {.what = "insert lists columns in key order",
         .actual = insertStatement({{"value", "x"}, {"key", "LoggingRules"}}, "settings"),
         .expectedText = "insert into settings(key,value) values(:key,:value);",
         .expectedBindings = {{":key", "LoggingRules"}, {":value", "x"}}},
        {.what = "update keeps assignment and condition bindings apart",
         .actual = updateStatement({{"success", 1}, {"ended", "now"}, {"record_id", 9}},
                                   "pkg_operation_history", byRecord),
         .expectedText = "update pkg_operation_history set ended= :upd_ended, record_id= :upd_record_id, "
                         R"(success= :upd_success where ("record_id" = :cond_record_id);)",
         .expectedBindings = {{":upd_ended", "now"}, {":upd_record_id", 9}, {":upd_success", 1},
                              {":cond_record_id", 7}}},
    };
}

} // namespace

TEST(Statement, BuildsExactTextsAndBindings)
{
    for (const StatementCase& c : statementCases()) {
        // Labels each case so a mismatch names it.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual.text.toStdString(), c.expectedText.toStdString());
        EXPECT_EQ(c.actual.bindings, c.expectedBindings);
    }
}

TEST(Statement, ComparisonOperatorTexts)
{
    // Each operator must appear between the quoted column and its binding; for example, Less gives
    // where ("size" < :size).
    const std::pair<Comparison, const char*> cases[] = {
        {Comparison::Equal, "="},         {Comparison::NotEqual, "<>"},
        {Comparison::Less, "<"},          {Comparison::LessOrEqual, "<="},
        {Comparison::Greater, ">"},       {Comparison::GreaterOrEqual, ">="},
    };
    for (const auto& [comparison, text] : cases) {
        EXPECT_EQ(comparisonText(comparison), QString(text));
        const Statement where = buildWhereClause({{"size", 3, comparison}}, "");
        EXPECT_EQ(where.text, QStringLiteral("where (\"size\" %1 :size)").arg(text));
    }
}

TEST(StatementDeathTest, ComparisonOutsideTheEnumerationIsFatal)
{
    // Values no switch case handles must end the process with that message. The death test runs
    // them in a child process, so this process goes on.
    EXPECT_DEATH(comparisonText(static_cast<Comparison>(6)), "Unhandled enumerator value");
    EXPECT_DEATH(buildWhereClause({{"size", 3, static_cast<Comparison>(-1)}}, ""),
                 "Unhandled enumerator value");
}

TEST(Statement, ValuesTravelOnlyAsBindings)
{
    zentor::testing::ScratchDatabase db;
    db.exec("CREATE TABLE notes (note_id integer primary key not null, body text);");
    // The text closes a quote and starts a second statement.
    const QString hostile = "x'); DROP TABLE notes; --";
    const QSqlQuery inserted = execStatement(insertStatement({{"body", hostile}}, "notes"), db.database());
    ASSERT_TRUE(inserted.isActive());
    // Only a placeholder goes into the text. The hostile body travels as a binding and is stored
    // verbatim.
    EXPECT_FALSE(insertStatement({{"body", hostile}}, "notes").text.contains("DROP"));
    EXPECT_EQ(db.scalar("SELECT body FROM notes;")->toString(), hostile);
}

TEST(Statement, UnpreparableStatementIsNotExecuted)
{
    zentor::testing::ScratchDatabase db;
    // An insert with no columns cannot be prepared. execStatement returns an inactive query
    // carrying the error instead of running anything.
    const QSqlQuery emptyInsert = execStatement(insertStatement({}, "notes"), db.database());
    EXPECT_FALSE(emptyInsert.isActive());
    EXPECT_TRUE(emptyInsert.lastError().isValid());

    const QSqlQuery missingTable =
        execStatement(insertStatement({{"body", "x"}}, "missing"), db.database());
    EXPECT_FALSE(missingTable.isActive());
    // A missing table is also caught at preparation, with the driver's text.
    EXPECT_TRUE(missingTable.lastError().databaseText().contains("no such table"));

    const GenericSpecification byId(Condition{"note_id", 1, Comparison::Equal});
    // An update with nothing to assign is likewise not executed.
    EXPECT_FALSE(execStatement(updateStatement({}, "notes", byId), db.database()).isActive());
}

// How the database would read a select: the "detail" column of its plan.
QString queryPlan(const zentor::testing::ScratchDatabase& db, const Statement& select)
{
    QSqlQuery query(db.database());
    // The statement keeps its named placeholders, so each binding is applied by name before
    // EXPLAIN QUERY PLAN can run.
    EXPECT_TRUE(query.prepare("EXPLAIN QUERY PLAN " + select.text));
    for (auto binding = select.bindings.cbegin(); binding != select.bindings.cend(); ++binding)
        query.bindValue(binding.key(), binding.value());
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    QStringList steps;
    while (query.next())
        steps << query.value("detail").toString();
    // For example, a plan with two steps yields "SCAN ...; SEARCH ...".
    return steps.join("; ");
}

// A few rows are looked up through the column's index; most rows are read
// with the whole table, the index left aside.
TEST(Statement, SubselectsReadByIndexOrByScan)
{
    zentor::testing::ScratchDatabase db;
    db.exec("CREATE TABLE packages (package_id integer primary key not null, type text, name text);");
    db.exec("CREATE TABLE titles (title_id integer primary key not null, package_id integer);");
    db.exec("CREATE INDEX titles_by_package_id ON titles(package_id);");
    const GenericSpecification byType(Condition{"type", "repository", Comparison::Equal});

    // ByIndex lets SQLite look titles up through titles_by_package_id for each selected package.
    const SubselectSpecification few("package_id", "packages", "package_id", byType, RowAccess::ByIndex);
    const Statement indexed = selectStatement("titles", "*", few, -1, {});
    EXPECT_TRUE(queryPlan(db, indexed).startsWith("SEARCH titles USING"));
    EXPECT_TRUE(queryPlan(db, indexed).contains("INDEX titles_by_package_id (package_id=?)"))
        << queryPlan(db, indexed).toStdString();

    const SubselectSpecification most("package_id", "packages", "package_id", byType, RowAccess::ByScan);
    const Statement scanned = selectStatement("titles", "*", most, -1, {});
    // ByScan puts a unary + before the column. SQLite then cannot use that term with an index and
    // must scan titles, which the plan confirms.
    EXPECT_EQ(scanned.text, R"(select * from "titles" where (+"package_id" in (select "package_id" from "packages" )"
                            R"(where ("type" = :type)));)");
    EXPECT_TRUE(queryPlan(db, scanned).startsWith("SCAN titles")) << queryPlan(db, scanned).toStdString();
    EXPECT_FALSE(queryPlan(db, scanned).contains("titles_by_package_id"));
}

// Rows read straight from SQLite give what the table holds: texts in every
// script, NULL told from the empty text, integers, the bindings applied; a
// statement that cannot run gives the driver's error and no rows.
TEST(Statement, NativeRowsReadWhatTheTableHolds)
{
    zentor::testing::ScratchDatabase db;
    db.exec("CREATE TABLE notes (note_id integer primary key not null, kind text, body text, size integer);");
    for (const auto& [kind, body, size] :
         {std::tuple{"a", QString("plain"), 1}, std::tuple{"a", QString("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"), 2},
          std::tuple{"b", QString("other"), 3}, std::tuple{"a", QString(""), 4}}) {
        QSqlQuery insert(db.database());
        // Positional bindings keep the escaped texts out of the SQL.
        insert.prepare("INSERT INTO notes (kind, body, size) VALUES (?, ?, ?);");
        insert.addBindValue(kind);
        insert.addBindValue(body);
        insert.addBindValue(size);
        ASSERT_TRUE(insert.exec());
    }
    // A row with NULL in both body and size, to tell NULL from the empty text inserted above.
    db.exec("INSERT INTO notes (kind, body, size) VALUES ('a', NULL, NULL);");

    const GenericSpecification ofKind(Condition{"kind", "a", Comparison::Equal});
    QStringList rows;
    // Kind 'a' in note_id order selects rows 1, 2 and 4 and the NULL row; kind 'b' is filtered
    // out.
    const std::optional<QString> failure = forEachNativeRow(
        selectStatement("notes", R"("body", "size")", ofKind, -1, OrderBy{"note_id"}), db.connection(),
        [&rows](const NativeRow& row) {
            // isNull separates NULL from "[]", the empty text. integer() of a NULL size reads as
            // 0, which gives "NULL 0".
            rows << (row.isNull(0) ? QStringLiteral("NULL") : "[" + row.text(0) + "]") + " "
                        + QString::number(row.integer(1));
        });
    // No failure text means the statement ran to its end.
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(rows, (QStringList{"[plain] 1", "[\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80] 2", "[] 4", "NULL 0"}));

    int visited = 0;
    // A missing table returns the driver's error text and never calls the callback.
    const std::optional<QString> missing = forEachNativeRow(selectStatement("absent", "*", ofKind, -1, {}),
                                                            db.connection(), [&visited](const NativeRow&) { ++visited; });
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->contains("no such table")) << missing->toStdString();
    EXPECT_EQ(visited, 0);
}
