/*
 * Tests the operation-history records. A run's row is inserted as it starts, read back by its id,
 * then updated with its end. The raw reader readRow is given hand-made rows that break the schema.
 * currentTimestamp's text is checked for a UTC ISO format with milliseconds.
 */
#include "op/history_record.h"
#include "registry_test.h"
#include "scratch_database.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zentor::op {
namespace {

using HistoryRecordTable = testing::RegistryTest;

TEST_F(HistoryRecordTable, InsertsFindsAndSavesARun)
{
    const auto table = registry.pkgOperationHistoryTable();
    // As a run starts: no end, an empty restart command, no packages.
    HistoryRecord started{.operation = "upgrade", .started = currentTimestamp(), .frontend = QStringList().join(' '),
                          .success = 0, .rebootRequired = 0};
    // insert gives back the generated ids through the recordId member. The id is copied in so that
    // the select compares equal.
    const std::vector<int> ids = table.insert({started}, {}, &HistoryRecord::recordId);
    ASSERT_EQ(ids.size(), 1u);
    started.recordId = ids.front();

    const dovrel4::repo::GenericSpecification byId({historyRecordIdColumn, started.recordId});
    EXPECT_EQ(table.select(byId), std::vector<HistoryRecord>{started});
    // The empty restart command is text, not NULL; the packages are NULL.
    EXPECT_EQ(db.scalar("SELECT frontend IS NULL FROM pkg_operation_history;")->toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT packages IS NULL FROM pkg_operation_history;")->toInt(), 1);

    HistoryRecord completed = started;
    completed.ended = currentTimestamp();
    completed.packages = "a b";
    completed.success = 1;
    completed.error = "one;two";
    completed.rebootRequired = 1;
    // update returns the number of rows it changed, one here.
    EXPECT_EQ(table.update(completed, byId), 1);
    EXPECT_EQ(table.select(byId), std::vector<HistoryRecord>{completed});
}

// The schema rules such rows out; a file changed by hand must still not
// break the reader.
TEST(HistoryRecordReader, SkipsRowsWithoutKeyColumnsAndReadsOddFlagsAsAbsent)
{
    testing::ScratchDatabase db;
    // The columns have no types, so SQLite stores any value, including text where numbers belong.
    db.exec("CREATE TABLE history (record_id, operation, started, ended, frontend, packages, success, error, "
            "reboot_required);");
    db.exec("INSERT INTO history VALUES (1, 'install', 't', NULL, NULL, NULL, 'yes', NULL, '');");
    db.exec("INSERT INTO history VALUES (NULL, 'install', 't', NULL, NULL, NULL, 1, NULL, 0);");
    db.exec("INSERT INTO history VALUES ('two', 'install', 't', NULL, NULL, NULL, 1, NULL, 0);");
    db.exec("INSERT INTO history VALUES (4, NULL, 't', NULL, NULL, NULL, 1, NULL, 0);");
    db.exec("INSERT INTO history VALUES (5, 'install', NULL, NULL, NULL, NULL, 1, NULL, 0);");

    // ORDER BY rowid keeps insertion order, so each readable entry lines up with its row.
    QSqlQuery query = db.exec("SELECT * FROM history ORDER BY rowid;");
    std::vector<bool> readable;
    std::vector<HistoryRecord> records;
    while (query.next()) {
        HistoryRecord record;
        readable.push_back(readRow(query, record));
        records.push_back(record);
    }
    EXPECT_EQ(readable, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(records.front(), (HistoryRecord{.recordId = 1, .operation = "install", .started = "t"}));
}

TEST(HistoryRecordTimestamp, IsUtcWithMilliseconds)
{
    // Subtracting a millisecond gives slack for the lower bound below.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const QString timestamp = currentTimestamp();
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$)").match(timestamp).hasMatch())
        << timestamp.toStdString();
    const QDateTime parsed = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
    // The trailing Z parses as UTC.
    EXPECT_EQ(parsed.timeSpec(), Qt::UTC);
    EXPECT_GE(parsed, before);
    EXPECT_LE(parsed, QDateTime::currentDateTimeUtc());
}

} // namespace
} // namespace zentor::op
