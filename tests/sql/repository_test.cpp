/*
 * Tests the generic table repository against a scratch SQLite table. ItemRow is mapped to columns
 * on the way in by columnMap and read back by readRow; both are defined in ItemRow's namespace,
 * next to the type. Each test drives insert, select, selectChecked, update, deleteRows or forEach
 * through that mapping. For failures the tests check both the returned value (empty, -1 or an
 * error) and the warnings captured from the log. The fixture recreates the items table for every
 * test, so no rows carry over between tests.
 */
#include "sql/repository.h"
#include "sql/row_columns.h"

#include "message_capture.h"
#include "scratch_database.h"

#include <QSqlDatabase>

#include <functional>

#include <gtest/gtest.h>

using namespace dovrel4::repo;
using zentor::testing::ScratchDatabase;

namespace sqltest {

// Mirrors the items columns except owner. note is optional so that a NULL column and an empty text
// stay distinguishable.
struct ItemRow {
    int item_id = 0;
    QString name;
    std::optional<QString> note;
    int amount = 0;
};

// leftOut names the one member to omit from the map. Inserts pass &ItemRow::item_id so the
// database assigns the key: a row given id 99 comes back with another id.
QVariantMap columnMap(const ItemRow& row, int ItemRow::*leftOut)
{
    return ColumnMapWriter<ItemRow>(row, leftOut)
        .add("item_id", &ItemRow::item_id)
        .add("name", &ItemRow::name)
        .add("note", &ItemRow::note)
        .add("amount", &ItemRow::amount)
        .map();
}

// ok() is false as soon as any column fails to convert. For example, an amount stored as 'many'
// makes the whole row unreadable, and select drops it.
bool readRow(const dovrel4::repo::RowView& view, ItemRow& row)
{
    return ColumnReader(view)
        .read("item_id", row.item_id)
        .read("name", row.name)
        .read("note", row.note)
        .read("amount", row.amount)
        .ok();
}

} // namespace sqltest

using sqltest::ItemRow;

namespace {

class RepositoryTest : public ::testing::Test {
protected:
    RepositoryTest()
    {
        // name is unique, so inserting a duplicate fails for that row alone. owner has no ItemRow
        // member and can only be filled through the extra values passed to insert.
        db.exec("CREATE TABLE items (item_id integer primary key not null, name text not null "
                "unique, note text, amount integer not null default 0, owner text);");
    }

    // A new repository is built on each call, but every one uses db's single connection, so each
    // call sees what earlier ones wrote.
    Repository<ItemRow> items() const { return {db.connection(), "items"}; }

    // Every row gets id 0, no note and amount 1. The returned ids belong only to the rows actually
    // written.
    std::vector<int> insertNamed(std::initializer_list<const char*> names) const
    {
        std::vector<ItemRow> rows;
        for (const char* name : names)
            rows.push_back({0, name, std::nullopt, 1});
        return items().insert(rows, {}, &ItemRow::item_id);
    }

    ScratchDatabase db;
};

GenericSpecification byName(const QString& name)
{
    return GenericSpecification(Condition{"name", name, Comparison::Equal});
}

} // namespace

TEST_F(RepositoryTest, InsertReturnsIdsOfTheRowsThatWereWritten)
{
    // Pre-inserting "taken" makes the second "taken" below break the unique constraint.
    insertNamed({"taken"});
    MessageCapture log;
    const std::vector<int> ids = insertNamed({"first", "taken", "third"});
    // Three rows requested, one rejected: two ids remain, the failure is logged once, and the ids
    // keep the order of the surviving rows.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(log.texts(QtWarningMsg).size(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM items WHERE item_id = %1;").arg(ids[0]))
                  ->toString(), "first");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM items WHERE item_id = %1;").arg(ids[1]))
                  ->toString(), "third");
}

TEST_F(RepositoryTest, InsertLeavesOutTheIdAndMergesExtraValues)
{
    const std::vector<ItemRow> rows{{99, "kept", QString("n"), 5}};
    const std::vector<int> ids =
        items().insert(rows, {{"owner", "ops"}, {"name", "ignored"}}, &ItemRow::item_id);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0], 99);
    EXPECT_EQ(db.scalar("SELECT name || '/' || owner FROM items;")->toString(), "kept/ops");

    // An empty batch writes nothing and gives no ids.
    EXPECT_TRUE(items().insert({}).empty());
}

TEST_F(RepositoryTest, OptionalTextRoundTripsThroughNull)
{
    // nullopt is stored as NULL and QString("") as an empty text, so exactly one note IS NULL.
    items().insert({{0, "a", std::nullopt, 1}, {0, "b", QString(""), 2}}, {}, &ItemRow::item_id);
    EXPECT_EQ(db.count("items"), 2);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM items WHERE note IS NULL;")->toInt(), 1);

    const std::vector<ItemRow> a = items().select(byName("a"));
    const std::vector<ItemRow> b = items().select(byName("b"));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FALSE(a[0].note.has_value());
    EXPECT_EQ(b[0].note, QString(""));
}

TEST_F(RepositoryTest, SelectHonoursOrderAndLimit)
{
    insertNamed({"b", "c", "a"});
    // Sorting a, b, c descending and keeping 2 gives c then b.
    const std::vector<ItemRow> newest =
        items().select(AllRowsSpecification<Specification>(), 2, OrderBy{"name", SortOrder::Descending});
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].name, "c");
    EXPECT_EQ(newest[1].name, "b");
}

TEST_F(RepositoryTest, ReaderConvertsTextIntegersAndSkipsRowsThatDoNotFit)
{
    // '7' converts to 7. 'many' does not fit the int member, so that row is skipped with a warning
    // instead of failing the whole select.
    db.exec("INSERT INTO items (name, amount) VALUES ('text-number', '7');");
    db.exec("INSERT INTO items (name, amount) VALUES ('not-a-number', 'many');");
    MessageCapture log;
    const std::vector<ItemRow> rows = items().select(GenericSpecification{});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "text-number");
    EXPECT_EQ(rows[0].amount, 7);
    EXPECT_TRUE(log.contains(QtWarningMsg, "does not fit"));
}

TEST_F(RepositoryTest, FailedStatementsGiveNoRowsOrMinusOne)
{
    // A missing table makes each call report failure in its own way: empty rows, an error carrying
    // the driver's text, -1 for writes, and no callback.
    const Repository<ItemRow> missing(db.connection(), "missing");
    EXPECT_TRUE(missing.select(GenericSpecification{}).empty());
    const auto checked = missing.selectChecked(GenericSpecification{});
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().databaseText().contains("no such table"));
    // By contrast, an existing empty table yields a successful, empty result.
    EXPECT_TRUE(items().selectChecked(GenericSpecification{}).value().empty());
    EXPECT_EQ(missing.update(ItemRow{}, byName("a")), -1);
    EXPECT_EQ(missing.deleteRows(GenericSpecification{}), -1);
    int visited = 0;
    missing.forEach(GenericSpecification{}, std::nullopt, [&visited](ItemRow&&) { ++visited; });
    EXPECT_EQ(visited, 0);
}

// The reads that give the caller no error leave it in the log, so that a
// selection that could not run is not taken for an empty one unseen.
TEST_F(RepositoryTest, ReadsWithoutAnErrorResultLogTheDriversError)
{
    const Repository<ItemRow> missing(db.connection(), "missing");
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"select", [&] { missing.select(GenericSpecification{}); }},
        {"forEach", [&] { missing.forEach(GenericSpecification{}, std::nullopt, [](ItemRow&&) {}); }},
    };
    for (const auto& [name, read] : reads) {
        // A fresh capture per read makes the count exactly one warning for that read alone.
        MessageCapture log;
        read();
        const QStringList warnings = log.texts(QtWarningMsg, "zentor.sql.repo");
        EXPECT_EQ(warnings.size(), 1) << name << ": " << warnings.join(" | ").toStdString();
        EXPECT_TRUE(warnings.join(" ").contains("no such table: missing")) << name;
    }
}

// A statement that starts and then fails on a later row (a corrupt page, a
// lock it could not wait out) gave the rows before it as if they were all.
TEST_F(RepositoryTest, AReadThatFailsAfterItsFirstRowsIsAFailure)
{
    insertNamed({"a", "b", "c", "d"});
    // SQLite raises "integer overflow" when it computes the third row.
    db.exec("CREATE VIEW failing_items AS SELECT item_id, name, note, CASE WHEN name = 'c' "
            "THEN abs(-9223372036854775807 - 1) ELSE amount END AS amount FROM items;");
    const Repository<ItemRow> failing(db.connection(), "failing_items");
    // Ordering by item_id puts a and b before the failing c, so rows have already been produced
    // when the error comes.
    const OrderBy byId{"item_id"};

    // A limit of -1 means no limit.
    const auto checked = failing.selectChecked(GenericSpecification{}, -1, byId);
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().databaseText().contains("integer overflow")) << checked.error().text().toStdString();

    MessageCapture log;
    // Neither select nor forEach hands back the partial rows as a full result; each logs the
    // overflow once, hence two warnings.
    EXPECT_TRUE(failing.select(GenericSpecification{}, -1, byId).empty());
    int visited = 0;
    failing.forEach(GenericSpecification{}, byId, [&visited](ItemRow&&) { ++visited; });
    EXPECT_EQ(log.texts(QtWarningMsg, "zentor.sql.repo").filter("integer overflow").size(), 2);
}

TEST_F(RepositoryTest, UpdateAndDeleteReportTheRowsTheyChanged)
{
    const std::vector<int> ids = insertNamed({"a", "b", "c"});
    // The update matches the row still named "b" and returns one changed row.
    EXPECT_EQ(items().update(ItemRow{ids[1], "b2", QString("edited"), 4}, byName("b")), 1);
    EXPECT_EQ(db.scalar("SELECT note FROM items WHERE name = 'b2';")->toString(), "edited");
    // No matching row gives 0, which keeps it distinct from the -1 of a failed statement.
    EXPECT_EQ(items().update(ItemRow{}, byName("nobody")), 0);

    EXPECT_EQ(items().deleteRows(byName("a")), 1);
    // After "a" is deleted, the all-rows specification removes the remaining two.
    EXPECT_EQ(items().deleteRows(AllRowsSpecification<Specification>()), 2);
    EXPECT_EQ(db.count("items"), 0);
}

TEST_F(RepositoryTest, RowRangeStartsAfterARowTheQueryAlreadyStandsOn)
{
    insertNamed({"a", "b", "c"});
    QSqlQuery query = db.exec("SELECT name FROM items ORDER BY name;");
    // The query now stands on "a". RowRange continues from there, giving b and c, and warns that
    // it did not start at the beginning.
    ASSERT_TRUE(query.next());
    MessageCapture log;
    QStringList names;
    for (const QSqlQuery& row : RowRange(query))
        names << row.value(0).toString();
    EXPECT_EQ(names, QStringList({"b", "c"}));
    EXPECT_TRUE(log.contains(QtWarningMsg, "not at starting position!"));
}

TEST(DbConnection, RemovesTheQtConnectionWithItsLastHolder)
{
    QTemporaryDir dir;
    const QString name = "CONNECTION_LIFETIME";
    QSqlDatabase::addDatabase("QSQLITE", name).setDatabaseName(dir.filePath("x.db"));
    std::optional<Repository<ItemRow>> repository;
    {
        // The repository keeps its own holder of the connection, so the named Qt connection
        // outlives this scope and is removed only when the repository is reset.
        const dovrel4::util::DbConnection connection(name);
        repository.emplace(connection, "items");
    }
    EXPECT_TRUE(QSqlDatabase::contains(name));
    repository.reset();
    EXPECT_FALSE(QSqlDatabase::contains(name));
}
