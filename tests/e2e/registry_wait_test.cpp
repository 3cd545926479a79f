#include "package_commands.h"
#include "registry_write_lock.h"

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

// Longer than SQLite's own default wait for a lock, five seconds.
constexpr int pastTheDefaultWaitMs = 5500;

// A long write of another program (an update of a large list) holds the
// registry while a search starts and an install comes to record its end:
// both wait for it, and both succeed once it is over. The install's history
// row and journal are closed, so that the next run finds nothing interrupted.
TEST_F(PackageCommands, CommandsWaitForAnotherProgramsWriteToTheRegistry)
{
    publish(withTool({.name = "app", .actionsJson = blockingInstallActions("app")}));
    auto install = start({"install", "app"});
    ASSERT_TRUE(waitUntilStarted());

    RegistryWriteLock lock(installPath("zentor.registry"));
    ASSERT_TRUE(lock.isHeld());
    auto search = start({"search", "app"}, "plain");
    releaseTool();
    EXPECT_TRUE(search->stillRunsAfter(pastTheDefaultWaitMs));
    EXPECT_TRUE(install->stillRunsAfter(0));
    lock.release();

    const RunResult searched = search->finish();
    EXPECT_EQ(searched.exitCode, 0) << searched.standardOutput.toStdString() << searched.standardError.toStdString();
    EXPECT_TRUE(searched.standardOutput.contains("app")) << searched.standardOutput.toStdString();
    const RunResult installed = install->finish();
    EXPECT_EQ(installed.exitCode, 0) << installed.standardOutput.toStdString();
    EXPECT_FALSE(installed.standardOutput.contains("Failed")) << installed.standardOutput.toStdString();
    EXPECT_EQ(lastRun()["result"], "success");
    const RunResult checked = zentor({"check"});
    EXPECT_FALSE(checked.standardOutput.contains("Interrupted run")) << checked.standardOutput.toStdString();
}

} // namespace
} // namespace zentor::support
