#include "sql/write_ahead_log.h"

#include "scratch_database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using zentor::testing::ScratchDatabase;

namespace {

// A database in write-ahead logging whose rows are still in the log, as
// they are while the connection that wrote them is open.
class WriteAheadLogTest : public ::testing::Test {
protected:
    WriteAheadLogTest()
    {
        db.exec("PRAGMA journal_mode = WAL;");
        db.exec("CREATE TABLE t (v integer);");
        db.exec("INSERT INTO t VALUES (1), (2), (3);");
    }

    QString copyPath(const QString& name) const { return QFileInfo(db.path()).dir().filePath(name); }

    ScratchDatabase db;
};

} // namespace

// SQLite removes the log and its index when the last connection closes,
// unless it was told to keep them; a kept log is empty then, its rows being
// in the file.
TEST_F(WriteAheadLogTest, TheLogAndItsIndexStayWhenTheyAreToBeKept)
{
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        ScratchDatabase database;
        database.exec("PRAGMA journal_mode = WAL;");
        database.exec("CREATE TABLE t (v integer);");
        database.exec("INSERT INTO t VALUES (1);");
        if (kept)
            dovrel4::util::keepWriteAheadLogOnClose(database.database());
        const QString path = database.path();
        database.close();

        EXPECT_EQ(QFile::exists(path + "-wal"), kept);
        EXPECT_EQ(QFile::exists(path + "-shm"), kept);
        if (kept) {
            EXPECT_EQ(QFileInfo(path + "-wal").size(), 0);
        }
        EXPECT_EQ(ScratchDatabase::attach(path).count("t"), 1);
    }
}

// The rows in the log are copied with the rest, where a copy of the file
// alone lacks them; the copy gets the file's access rights.
TEST_F(WriteAheadLogTest, ACopyHoldsWhatIsCommittedInTheLog)
{
    ASSERT_TRUE(QFile::copy(db.path(), copyPath("file-only.db")));
    ASSERT_EQ(ScratchDatabase::attach(copyPath("file-only.db")).scalar("SELECT count(*) FROM sqlite_master;")->toInt(), 0);
    ASSERT_TRUE(QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    EXPECT_EQ(dovrel4::util::copyCommittedDatabase(db.database(), copyPath("copy.db")), std::nullopt);
    EXPECT_EQ(ScratchDatabase::attach(copyPath("copy.db")).count("t"), 3);
    EXPECT_EQ(QFileInfo(copyPath("copy.db")).permissions(), QFileInfo(db.path()).permissions());
}

// A file of the copy's name is not the copy's to take.
TEST_F(WriteAheadLogTest, ACopyDoesNotReplaceAFile)
{
    QFile theirs(copyPath("copy.db"));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("someone else's");
    theirs.close();
    EXPECT_NE(dovrel4::util::copyCommittedDatabase(db.database(), copyPath("copy.db")), std::nullopt);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "someone else's");
}

TEST_F(WriteAheadLogTest, TellsAConnectionThatMayOnlyRead)
{
    EXPECT_FALSE(dovrel4::util::isReadOnly(db.database()));
    EXPECT_EQ(dovrel4::util::journalMode(db.database()), "wal");

    const QString name = QStringLiteral("read-only-") + QUuid::createUuid().toString();
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        reader.setDatabaseName(db.path());
        reader.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ASSERT_TRUE(reader.open());
        EXPECT_TRUE(dovrel4::util::isReadOnly(reader));
        reader.close();
    }
    QSqlDatabase::removeDatabase(name);
}
