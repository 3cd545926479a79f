#include "sql/transaction_guard.h"

#include "scratch_database.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using dovrel4::util::TransactionGuard;
using zentor::testing::ScratchDatabase;

namespace {

class TransactionGuardTest : public ::testing::Test {
protected:
    TransactionGuardTest() { db.exec("CREATE TABLE t (v integer);"); }

    void insert(int value) const { db.exec(QStringLiteral("INSERT INTO t VALUES (%1);").arg(value)); }

    ScratchDatabase db;
};

} // namespace

TEST_F(TransactionGuardTest, RollsBackUnlessCommitted)
{
    {
        TransactionGuard guard(db.connection());
        ASSERT_TRUE(guard.isActive());
        insert(1);
    }
    EXPECT_EQ(db.count("t"), 0);

    {
        TransactionGuard guard(db.connection());
        insert(2);
        EXPECT_TRUE(guard.commit());
        EXPECT_FALSE(guard.isActive());
        EXPECT_FALSE(guard.commit());
        guard.rollback();
    }
    EXPECT_EQ(db.count("t"), 1);
}

TEST_F(TransactionGuardTest, NestedGuardNeverEndsTheOuterTransaction)
{
    TransactionGuard outer(db.database());
    insert(1);
    {
        TransactionGuard inner(db.connection());
        EXPECT_FALSE(inner.isActive());
        insert(2);
        EXPECT_FALSE(inner.commit());
    }
    {
        TransactionGuard inner(db.connection());
    }
    outer.rollback();
    EXPECT_EQ(db.count("t"), 0);
}

TEST_F(TransactionGuardTest, MovedGuardOwnsTheTransaction)
{
    TransactionGuard first(db.connection());
    insert(1);
    TransactionGuard second(std::move(first));
    EXPECT_FALSE(first.isActive());
    EXPECT_TRUE(second.isActive());
    TransactionGuard third(db.database());
    EXPECT_FALSE(third.isActive());
    third = std::move(second);
    EXPECT_TRUE(third.commit());
    EXPECT_EQ(db.count("t"), 1);
}

TEST_F(TransactionGuardTest, FailedCommitRollsBackAndReportsFalse)
{
    db.exec("CREATE TABLE parent (id integer primary key);");
    db.exec("CREATE TABLE child (parent_id integer references parent(id) "
            "deferrable initially deferred);");
    {
        TransactionGuard guard(db.connection());
        insert(1);
        db.exec("INSERT INTO child VALUES (42);");
        EXPECT_FALSE(guard.commit());
    }
    EXPECT_EQ(db.count("t"), 0);
    EXPECT_EQ(db.count("child"), 0);

    TransactionGuard next(db.connection());
    EXPECT_TRUE(next.isActive());
}

// A write that finds the disk full may end the transaction itself, as SQLite
// does then: the guard finds nothing to roll back, and the program goes on
// to report the failure instead of ending.
TEST_F(TransactionGuardTest, ATransactionThatEndedByItselfIsNoReasonToStop)
{
    {
        TransactionGuard guard(db.connection());
        insert(1);
        db.exec("ROLLBACK;");
    }
    EXPECT_EQ(db.count("t"), 0);
    TransactionGuard next(db.connection());
    EXPECT_TRUE(next.isActive());
    insert(2);
    EXPECT_TRUE(next.commit());
    EXPECT_EQ(db.count("t"), 1);
}

// The write lock is the guard's from its start, where a connection's busy
// timeout can wait for it: a guard that took it only at its first write,
// after a read, would fail at once when it met another program's write.
// Readers go on reading meanwhile.
TEST_F(TransactionGuardTest, HoldsTheWriteLockFromItsStart)
{
    const QString otherName = QStringLiteral("other-program");
    {
        QSqlDatabase otherProgram = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName);
        otherProgram.setDatabaseName(db.path());
        otherProgram.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(otherProgram.open());
        QSqlQuery other(otherProgram);

        TransactionGuard guard(db.connection());
        ASSERT_TRUE(guard.isActive());
        EXPECT_TRUE(other.exec(QStringLiteral("SELECT count(*) FROM t;")));
        other.finish();
        EXPECT_FALSE(other.exec(QStringLiteral("BEGIN IMMEDIATE;")));

        guard.rollback();
        EXPECT_TRUE(other.exec(QStringLiteral("BEGIN IMMEDIATE;")));
        EXPECT_TRUE(other.exec(QStringLiteral("ROLLBACK;")));
    }
    QSqlDatabase::removeDatabase(otherName);
}
