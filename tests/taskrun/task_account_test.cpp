/*
 * Checks that the local system account maps to root with uid 0, gid 0 and no groups, but only for
 * a runner whose uid is 0, and that every other name is refused.
 */
#include "taskrun/task_account.h"

#include <gtest/gtest.h>

using zentor::taskrun::taskAccount;

TEST(TaskAccount, TheLocalSystemAccountIsRootAndOnlyARootRunnerTakesIt)
{
    const auto asRoot = taskAccount("S-1-5-18", 0);
    ASSERT_TRUE(asRoot.has_value()) << asRoot.error().toStdString();
    EXPECT_EQ(asRoot->uid, 0u);
    EXPECT_EQ(asRoot->gid, 0u);
    EXPECT_TRUE(asRoot->groups.isEmpty());

    EXPECT_FALSE(taskAccount("S-1-5-18", 1000).has_value());
    for (const char* other : {"S-1-5-19", "S-1-5-21-1-2-3-1001", "root", ""})
        EXPECT_FALSE(taskAccount(other, 0).has_value()) << other;
}
