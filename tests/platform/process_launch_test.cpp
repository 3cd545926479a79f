#include "platform/process.h"
#include "platform/process_launch.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

using namespace zentor::platform;
using namespace std::chrono_literals;

namespace {

// This process's launch, with a shell running the script in its place.
LaunchRecord shellRunning(const QByteArray& script)
{
    std::expected<LaunchRecord, int> launch = recordLaunch(quint32(::getpid()));
    EXPECT_TRUE(launch.has_value());
    launch->executable = "/bin/sh";
    launch->arguments = {"sh", "-c", script};
    return *launch;
}

// Whether the process ends, if it has not already, within a few seconds: a
// signal sent to it takes a moment to land.
bool ends(pid_t process)
{
    std::expected<ProcessHandle, int> handle = ProcessHandle::open(quint32(process));
    return !handle || handle->waitForExit(10s) == ProcessHandle::WaitResult::Exited;
}

} // namespace

// Within the limit, the end is told as it was; the wait lasts as long as the
// program, not as long as the limit.
TEST(ProcessLaunch, AProgramThatEndsWithinTheLimitIsToldAsItEnded)
{
    const struct {
        const char* script;
        int exitCode;
        int signal;
    } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"kill -TERM $$", 0, SIGTERM}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.script);
        const auto started = std::chrono::steady_clock::now();
        const std::expected<ProgramEnd, int> end = runToEnd(shellRunning(each.script), 600s);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exitCode, each.exitCode);
        EXPECT_EQ(end->signal, each.signal);
        EXPECT_FALSE(end->overran);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 300s);
    }
}

// A program still running at the limit is stopped with what it started in
// its session, and its end says so.
TEST(ProcessLaunch, AProgramStillRunningAtTheLimitIsStoppedWithWhatItStarted)
{
    QTemporaryDir folder;
    const QString startedFile = folder.filePath("started");
    const std::expected<ProgramEnd, int> end =
        runToEnd(shellRunning("sleep 600 & echo $! > '" + QFile::encodeName(startedFile) + "'; wait"), 500ms);

    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->overran);
    QFile started(startedFile);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const pid_t sleeper = pid_t(started.readAll().trimmed().toLong());
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(ends(sleeper));
}

TEST(ProcessLaunch, AProgramThatCannotStartGivesTheSystemsCause)
{
    LaunchRecord launch = shellRunning("exit 0");
    launch.executable = "/nonexistent/program";
    const std::expected<ProgramEnd, int> end = runToEnd(launch, 600s);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error(), ENOENT);
}
