#include "sql/specification.h"
#include "sql/statement.h"
#include "sql/statement_exec.h"

#include "scratch_database.h"

#include <QSqlError>

#include <gtest/gtest.h>

using namespace dovrel4::repo;

namespace {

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
    const GenericSpecification byName(Condition{"name", "zlib", Comparison::Equal});
    const GenericSpecification byTwo{{"name", "zlib", Comparison::Equal},
                                     {"type", "installed", Comparison::NotEqual}};
    const GenericSpecification byRecord(Condition{"record_id", 7, Comparison::Equal});
    const GenericSpecification byType(Condition{"type", "repository", Comparison::Equal});
    const SubselectSpecification ofPackages("package_id", "packages", "package_id", byType);
    const SubselectSpecification ofTitles("title_id", "titles", "title_id", ofPackages);
    const SubselectSpecification ofEveryPackage("package_id", "packages", "package_id", none);
    const ValueListSpecification ofNames("name", {"zlib", "curl"}, byType);
    const SubselectSpecification ofNamedPackages("package_id", "packages", "package_id", ofNames);
    return {
        {"delete through an empty specification", deleteStatement("files", none),
         "delete from files;", {}},
        {"delete through the all-rows specification", deleteStatement("files", allRows),
         "delete from files;", {}},
        {"where clause without prefix", byName.whereClause(""), R"(where ("name" = :name))",
         {{":name", "zlib"}}},
        {"where clause with a prefix", byName.whereClause("cond_"),
         R"(where ("name" = :cond_name))", {{":cond_name", "zlib"}}},
        {"two conditions in the order given", byTwo.whereClause(""),
         R"(where ("name" = :name) and ("type" <> :type))",
         {{":name", "zlib"}, {":type", "installed"}}},
        {"delete through nested selections", deleteStatement("localized_titles", ofTitles),
         R"(delete from localized_titles where ("title_id" in (select "title_id" from "titles" )"
         R"(where ("package_id" in (select "package_id" from "packages" where ("type" = :type)))));)",
         {{":type", "repository"}}},
        {"a list of values, each bound apart", ValueListSpecification("package_id", {3, 5, 8}).whereClause(""),
         R"(where ("package_id" in (:package_id_0, :package_id_1, :package_id_2)))",
         {{":package_id_0", 3}, {":package_id_1", 5}, {":package_id_2", 8}}},
        {"a list of values after further conditions, nested", selectStatement("titles", "*", ofNamedPackages, -1, {}),
         R"(select * from "titles" where ("package_id" in (select "package_id" from "packages" )"
         R"(where ("type" = :type) and ("name" in (:name_0, :name_1))));)",
         {{":type", "repository"}, {":name_0", "zlib"}, {":name_1", "curl"}}},
        {"selection without inner conditions", ofEveryPackage.whereClause("cond_"),
         R"(where ("package_id" in (select "package_id" from "packages")))", {}},
        {"newest history row", selectStatement("pkg_operation_history", "*", none, 1,
                                               OrderBy{"record_id", SortOrder::Descending}),
         R"(select * from "pkg_operation_history" order by "record_id" desc limit "1";)", {}},
        {"select without limit and order", selectStatement("packages", "*", allRows, -1, {}),
         R"(select * from "packages";)", {}},
        {"select with where, ascending order and limit",
         selectStatement("packages", "*", byName, 20, OrderBy{"version", SortOrder::Ascending}),
         R"(select * from "packages" where ("name" = :name) order by "version" asc limit "20";)",
         {{":name", "zlib"}}},
        {"order with an empty column adds nothing",
         selectStatement("packages", "*", none, 0, OrderBy{"", SortOrder::Descending}),
         R"(select * from "packages";)", {}},
        {"insert lists columns in key order",
         insertStatement({{"value", "x"}, {"key", "LoggingRules"}}, "settings"),
         "insert into settings(key,value) values(:key,:value);",
         {{":key", "LoggingRules"}, {":value", "x"}}},
        {"update keeps assignment and condition bindings apart",
         updateStatement({{"success", 1}, {"ended", "now"}, {"record_id", 9}},
                         "pkg_operation_history", byRecord),
         "update pkg_operation_history set ended= :upd_ended, record_id= :upd_record_id, "
         R"(success= :upd_success where ("record_id" = :cond_record_id);)",
         {{":upd_ended", "now"}, {":upd_record_id", 9}, {":upd_success", 1},
          {":cond_record_id", 7}}},
    };
}

} // namespace

TEST(Statement, BuildsExactTextsAndBindings)
{
    for (const StatementCase& c : statementCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual.text.toStdString(), c.expectedText.toStdString());
        EXPECT_EQ(c.actual.bindings, c.expectedBindings);
    }
}

TEST(Statement, ComparisonOperatorTexts)
{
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
    EXPECT_DEATH(comparisonText(static_cast<Comparison>(6)), "Unhandled enumerator value");
    EXPECT_DEATH(buildWhereClause({{"size", 3, static_cast<Comparison>(-1)}}, ""),
                 "Unhandled enumerator value");
}

TEST(Statement, ValuesTravelOnlyAsBindings)
{
    zentor::testing::ScratchDatabase db;
    db.exec("CREATE TABLE notes (note_id integer primary key not null, body text);");
    const QString hostile = "x'); DROP TABLE notes; --";
    const QSqlQuery inserted = execStatement(insertStatement({{"body", hostile}}, "notes"), db.database());
    ASSERT_TRUE(inserted.isActive());
    EXPECT_FALSE(insertStatement({{"body", hostile}}, "notes").text.contains("DROP"));
    EXPECT_EQ(db.scalar("SELECT body FROM notes;")->toString(), hostile);
}

TEST(Statement, UnpreparableStatementIsNotExecuted)
{
    zentor::testing::ScratchDatabase db;
    const QSqlQuery emptyInsert = execStatement(insertStatement({}, "notes"), db.database());
    EXPECT_FALSE(emptyInsert.isActive());
    EXPECT_TRUE(emptyInsert.lastError().isValid());

    const QSqlQuery missingTable =
        execStatement(insertStatement({{"body", "x"}}, "missing"), db.database());
    EXPECT_FALSE(missingTable.isActive());
    EXPECT_TRUE(missingTable.lastError().databaseText().contains("no such table"));

    const GenericSpecification byId(Condition{"note_id", 1, Comparison::Equal});
    EXPECT_FALSE(execStatement(updateStatement({}, "notes", byId), db.database()).isActive());
}

// How the database would read a select: the "detail" column of its plan.
QString queryPlan(const zentor::testing::ScratchDatabase& db, const Statement& select)
{
    QSqlQuery query(db.database());
    EXPECT_TRUE(query.prepare("EXPLAIN QUERY PLAN " + select.text));
    for (auto binding = select.bindings.cbegin(); binding != select.bindings.cend(); ++binding)
        query.bindValue(binding.key(), binding.value());
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    QStringList steps;
    while (query.next())
        steps << query.value("detail").toString();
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

    const SubselectSpecification few("package_id", "packages", "package_id", byType, RowAccess::ByIndex);
    const Statement indexed = selectStatement("titles", "*", few, -1, {});
    EXPECT_TRUE(queryPlan(db, indexed).startsWith("SEARCH titles USING"));
    EXPECT_TRUE(queryPlan(db, indexed).contains("INDEX titles_by_package_id (package_id=?)"))
        << queryPlan(db, indexed).toStdString();

    const SubselectSpecification most("package_id", "packages", "package_id", byType, RowAccess::ByScan);
    const Statement scanned = selectStatement("titles", "*", most, -1, {});
    EXPECT_EQ(scanned.text, R"(select * from "titles" where (+"package_id" in (select "package_id" from "packages" )"
                            R"(where ("type" = :type)));)");
    EXPECT_TRUE(queryPlan(db, scanned).startsWith("SCAN titles")) << queryPlan(db, scanned).toStdString();
    EXPECT_FALSE(queryPlan(db, scanned).contains("titles_by_package_id"));
}
