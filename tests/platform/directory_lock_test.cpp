/*
 * Checks DirectoryLock::tryShare against a fresh temporary directory in each test. A share it
 * takes keeps out an exclusive holder yet admits a second share. An exclusive hold by the flock
 * tool makes it fail with EWOULDBLOCK. A program started while it is held does not keep it, and a
 * missing path fails with ENOENT.
 */
#include "platform/directory_lock.h"

#include "lock_probe.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using zentor::platform::DirectoryLock;
using zentor::test::freeForAnExclusiveHolder;
using zentor::test::freeOnceReleasedWhileAProgramRuns;

namespace {

TEST(DirectoryLock, KeepsAnExclusiveHolderOutUntilItGoesAndSharesWithOthers)
{
    QTemporaryDir directory;
    std::optional<DirectoryLock> lock;
    {
        std::expected<DirectoryLock, int> taken = DirectoryLock::tryShare(directory.path());
        ASSERT_TRUE(taken.has_value()) << taken.error();
        // The lock is moved into an optional so the test can end the hold when it chooses, with
        // reset, rather than at the end of the test.
        lock.emplace(std::move(*taken));
    }
    EXPECT_FALSE(freeForAnExclusiveHolder(directory.path()));
    EXPECT_TRUE(DirectoryLock::tryShare(directory.path()).has_value());

    lock.reset();
    EXPECT_TRUE(freeForAnExclusiveHolder(directory.path()));
}

TEST(DirectoryLock, IsRefusedWhileAnotherHoldsTheDirectoryToItself)
{
    QTemporaryDir directory;
    // Not forked, the holder is the sleep itself, and its kill ends the hold.
    QProcess holder;
    holder.start("flock", {"--no-fork", "-n", directory.path(), "-c", "echo held; exec sleep 600"});
    // The holder prints only once flock has the lock, so readable output means the directory is
    // held; the wait is bounded at 30 seconds.
    ASSERT_TRUE(holder.waitForReadyRead(30'000));

    const std::expected<DirectoryLock, int> lock = DirectoryLock::tryShare(directory.path());
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error(), EWOULDBLOCK);
    holder.kill();
    holder.waitForFinished();
}

TEST(DirectoryLock, IsNotInheritedByStartedPrograms)
{
    QTemporaryDir directory;
    std::optional<DirectoryLock> lock;
    {
        std::expected<DirectoryLock, int> taken = DirectoryLock::tryShare(directory.path());
        ASSERT_TRUE(taken.has_value());
        lock.emplace(std::move(*taken));
    }
    EXPECT_TRUE(freeOnceReleasedWhileAProgramRuns(directory.path(), [&lock] { lock.reset(); }));
}

TEST(DirectoryLock, ReportsAMissingDirectory)
{
    QTemporaryDir directory;
    const std::expected<DirectoryLock, int> lock = DirectoryLock::tryShare(directory.filePath("missing"));
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error(), ENOENT);
}

} // namespace
