#include "sql/transaction_guard.h"

#include "scratch_database.h"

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
