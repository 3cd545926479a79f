#include "package_commands.h"
#include "registry_write_lock.h"
#include "scratch_database.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace zentor::support {
namespace {

const QString waitingText = "Waiting for another program to release the registry…";

// Longer than SQLite's own default wait for a lock, five seconds.
constexpr int pastTheDefaultWaitMs = 5500;

// What the runs log each time a statement begins to wait for a lock.
const QString waitLogged = "Waiting for another program's lock on the database.";

// How many times the runs' logs hold the text.
int timesLogged(const ZentorRunner& runner, const QString& text)
{
    const QDir logs(applicationDataDirectory(runner) + "/logs");
    int times = 0;
    for (const QString& name : logs.entryList({"zentor-*.log"}, QDir::Files)) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            times += log.readAll().count(text.toUtf8());
    }
    return times;
}

bool waitUntilLogged(const ZentorRunner& runner, const QString& text, int times)
{
    return QTest::qWaitFor([&] { return timesLogged(runner, text) >= times; }, 60'000);
}

// A long write of another program (an update of a large list) holds the
// registry when an install begins, and again when it comes to record its
// end: it waits both times, says so once, and succeeds once the write is
// over. A search reads meanwhile. The install's history row and journal are
// closed, so that the next run finds nothing interrupted.
TEST_F(PackageCommands, CommandsWaitForAnotherProgramsWriteToTheRegistry)
{
    publish(withTool({.name = "app", .actionsJson = blockingInstallActions("app")}));
    std::optional<RegistryWriteLock> lock(std::in_place, installPath("zentor.registry"));
    ASSERT_TRUE(lock->isHeld());
    auto install = start({"install", "app"});
    EXPECT_EQ(install->waitForMethod("comment"), jsonComment(waitingText));
    EXPECT_TRUE(install->stillRunsAfter(pastTheDefaultWaitMs));

    const RunResult searched = zentor({"search", "app"}, "plain");
    EXPECT_EQ(searched.exitCode, 0) << searched.standardOutput.toStdString() << searched.standardError.toStdString();
    EXPECT_TRUE(searched.standardOutput.contains("app")) << searched.standardOutput.toStdString();
    EXPECT_FALSE(searched.standardOutput.contains(waitingText));

    lock.reset();
    ASSERT_TRUE(waitUntilStarted());
    lock.emplace(installPath("zentor.registry"));
    ASSERT_TRUE(lock->isHeld());
    releaseTool();
    EXPECT_TRUE(waitUntilLogged(runner, waitLogged, 2));
    lock.reset();

    const RunResult installed = install->finish();
    EXPECT_EQ(installed.exitCode, 0) << installed.standardOutput.toStdString();
    EXPECT_EQ(jsonMessages(installed.standardOutput).count(jsonComment(waitingText)), 1)
        << installed.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(installed), QStringList{});
    EXPECT_EQ(lastRun()["result"], "success");
    const RunResult checked = zentor({"check"});
    EXPECT_FALSE(checked.standardOutput.contains("Interrupted run")) << checked.standardOutput.toStdString();
}

// A wait while the registry is opened comes before the front end exists: it
// is told on the standard error stream, and the standard output of a JSON
// run carries the front end's messages alone.
TEST_F(PackageCommands, AWaitAtOpeningIsToldOnTheStandardErrorStream)
{
    publish(withTool({.name = "app"}));
    // In the rollback journal, a writer shuts readers out as well.
    testing::ScratchDatabase::attach(installPath("zentor.registry")).exec("PRAGMA journal_mode = DELETE;");
    RegistryWriteLock lock(installPath("zentor.registry"));
    ASSERT_TRUE(lock.isHeld());
    auto search = start({"search", "app"});
    EXPECT_TRUE(waitUntilLogged(runner, waitLogged, 1));
    lock.release();

    const RunResult searched = search->finish();
    EXPECT_EQ(searched.exitCode, 0) << searched.standardError.toStdString();
    EXPECT_EQ(searched.standardError.count(waitingText), 1) << searched.standardError.toStdString();
    EXPECT_FALSE(searched.standardOutput.contains(waitingText));
    EXPECT_FALSE(jsonMessages(searched.standardOutput).isEmpty());
}

} // namespace
} // namespace zentor::support
