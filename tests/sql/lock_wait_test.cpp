#include "sql/lock_wait.h"

#include "scratch_database.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using dovrel4::util::LockWait;
using dovrel4::util::setLockWait;
using dovrel4::util::setLockWaitAnnouncement;
using zentor::testing::ScratchDatabase;
using namespace std::chrono_literals;

namespace {

// Another program in the middle of a write: a connection of its own holds
// the file's write lock until it goes.
class OtherWriter {
public:
    explicit OtherWriter(const QString& path)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        EXPECT_TRUE(database.open() && QSqlQuery(database).exec(QStringLiteral("BEGIN IMMEDIATE;")));
    }
    ~OtherWriter()
    {
        {
            QSqlDatabase database = QSqlDatabase::database(name);
            QSqlQuery(database).exec(QStringLiteral("ROLLBACK;"));
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

private:
    const QString name = QStringLiteral("other-writer-") + QUuid::createUuid().toString();
};

constexpr LockWait shortWait{.limit = 300ms, .announced = false};
constexpr LockWait shortAnnouncedWait{.limit = 100ms, .announced = true};

class LockWaitTest : public ::testing::Test {
protected:
    LockWaitTest() { db.exec("CREATE TABLE t (v integer);"); }

    // A write begun on the connection while another program writes: the
    // error it ends with.
    QString writeWhileAnotherWrites(const LockWait& wait) const
    {
        setLockWait(db.database(), wait);
        const OtherWriter writer(db.path());
        QSqlQuery write(db.database());
        EXPECT_FALSE(write.exec(QStringLiteral("BEGIN IMMEDIATE;")));
        return write.lastError().text();
    }

    ScratchDatabase db;
};

} // namespace

// The wait lasts its limit, and the statement then fails as SQLite reports
// a lock; once the other program is done, the same write goes through.
TEST_F(LockWaitTest, AStatementWaitsForAnotherProgramUpToTheLimitThenFails)
{
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(writeWhileAnotherWrites(shortWait).contains("locked"));
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_LT(waited.elapsed(), 30'000);

    QSqlQuery write(db.database());
    EXPECT_TRUE(write.exec(QStringLiteral("BEGIN IMMEDIATE;")));
    EXPECT_TRUE(write.exec(QStringLiteral("ROLLBACK;")));
}

// A run says once that it waits: at the first wait that is to be announced,
// through the announcement set then. Statements that do not wait, and
// waits that are not to be announced, say nothing.
TEST_F(LockWaitTest, OnlyTheFirstAnnouncedWaitOfTheProcessIsAnnounced)
{
    int announcements = 0;
    setLockWaitAnnouncement([&announcements] { ++announcements; });
    setLockWait(db.database(), shortAnnouncedWait);
    db.exec("INSERT INTO t VALUES (1);");
    EXPECT_EQ(announcements, 0);
    writeWhileAnotherWrites(shortWait);
    EXPECT_EQ(announcements, 0);

    writeWhileAnotherWrites(shortAnnouncedWait);
    EXPECT_EQ(announcements, 1);
    writeWhileAnotherWrites(shortAnnouncedWait);
    EXPECT_EQ(announcements, 1);

    int laterAnnouncements = 0;
    setLockWaitAnnouncement([&laterAnnouncements] { ++laterAnnouncements; });
    writeWhileAnotherWrites(shortAnnouncedWait);
    EXPECT_EQ(laterAnnouncements, 0);
    setLockWaitAnnouncement({});
}
