#include "platform/directory_lock.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using zentor::platform::DirectoryLock;

namespace {

// Whether another process could take the lock now ("flock -n" of util-linux).
bool freeForAnotherProcess(const QString& directory)
{
    QProcess probe;
    probe.start("flock", {"-n", directory, "true"});
    EXPECT_TRUE(probe.waitForFinished(30'000));
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

TEST(DirectoryLock, KeepsOthersOutUntilItGoes)
{
    QTemporaryDir directory;
    std::optional<DirectoryLock> lock;
    {
        std::expected<DirectoryLock, int> taken = DirectoryLock::tryLock(directory.path());
        ASSERT_TRUE(taken.has_value()) << taken.error();
        lock.emplace(std::move(*taken));
    }
    EXPECT_FALSE(freeForAnotherProcess(directory.path()));
    // A second handle of the same process stands outside too.
    const std::expected<DirectoryLock, int> second = DirectoryLock::tryLock(directory.path());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), EWOULDBLOCK);

    lock.reset();
    EXPECT_TRUE(freeForAnotherProcess(directory.path()));
    EXPECT_TRUE(DirectoryLock::tryLock(directory.path()).has_value());
}

// A program started while the lock is held (an action's, a detached restart
// command) must not keep it after the holder lets go.
TEST(DirectoryLock, IsNotInheritedByStartedPrograms)
{
    QTemporaryDir directory;
    std::optional<DirectoryLock> lock;
    {
        std::expected<DirectoryLock, int> taken = DirectoryLock::tryLock(directory.path());
        ASSERT_TRUE(taken.has_value());
        lock.emplace(std::move(*taken));
    }
    QProcess child;
    child.start("sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());

    lock.reset();
    EXPECT_TRUE(freeForAnotherProcess(directory.path()));
    child.kill();
    child.waitForFinished();
}

TEST(DirectoryLock, ReportsAMissingDirectory)
{
    QTemporaryDir directory;
    const std::expected<DirectoryLock, int> lock = DirectoryLock::tryLock(directory.filePath("missing"));
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error(), ENOENT);
}

} // namespace
