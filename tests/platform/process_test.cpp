/*
 * Tests of the process functions against real processes. listProcesses and processImagePath must
 * find this test program. A ProcessHandle opened on a sleeping child must time out while the child
 * runs, report its end after terminate or requestClose, and fail to open once the child is gone.
 * SleepingChild starts sleep 600 and kills and reaps it when it goes out of scope.
 */
#include "platform/process.h"
#include "qt_printers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zentor::platform;
using namespace std::chrono_literals;

namespace {

// A child that runs until it is signalled.
class SleepingChild {
public:
    SleepingChild()
    {
        process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        // Waiting here means processId() holds the child's pid by the time pid() reads it.
        process.waitForStarted();
    }
    ~SleepingChild()
    {
        process.kill();
        process.waitForFinished();
    }
    quint32 pid() const { return quint32(process.processId()); }

    QProcess process;
};

} // namespace

TEST(Process, ListingShowsThisProcessByItsExecutable)
{
    // A failed listing turns into an empty list, which then fails the search below instead of
    // throwing from value().
    const QVector<ProcessEntry> processes = listProcesses().value_or(QVector<ProcessEntry>{});
    const quint32 self = quint32(::getpid());
    const auto found = std::find_if(processes.begin(), processes.end(),
                                    [self](const ProcessEntry& entry) { return entry.pid == self; });
    ASSERT_NE(found, processes.end());
    EXPECT_EQ(found->name, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_TRUE(std::is_sorted(processes.begin(), processes.end(),
                               [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; }));

    EXPECT_EQ(processImagePath(self).value_or(QString()), QCoreApplication::applicationFilePath());
}

TEST(Process, WaitsForTheEndOfATerminatedChild)
{
    SleepingChild child;
    auto handle = ProcessHandle::open(child.pid());
    ASSERT_TRUE(handle.has_value());

    // After 10 ms the child is still asleep, so the wait times out and no exit code is known yet.
    EXPECT_EQ(handle->waitForExit(10ms), ProcessHandle::WaitResult::Timeout);
    EXPECT_FALSE(handle->exitCode().has_value());

    ASSERT_TRUE(handle->terminate().has_value());
    EXPECT_EQ(handle->waitForExit(10s), ProcessHandle::WaitResult::Exited);
    // After terminate, exitCode gives the signal number, SIGKILL, as the child's end.
    EXPECT_EQ(handle->exitCode().value_or(-1), SIGKILL);
}

TEST(Process, ClosingAsksWithSigterm)
{
    SleepingChild child;
    auto handle = ProcessHandle::open(child.pid());
    ASSERT_TRUE(handle.has_value());
    ASSERT_TRUE(handle->requestClose().has_value());
    EXPECT_EQ(handle->waitForExit(10s), ProcessHandle::WaitResult::Exited);
    EXPECT_EQ(handle->exitCode().value_or(-1), SIGTERM);
}

TEST(Process, OpeningAnEndedProcessFails)
{
    quint32 endedPid = 0;
    {
        SleepingChild child;
        // The child is killed and reaped as its scope closes, so open is tried on a pid of a
        // process that has ended; ESRCH is the system's code for no such process.
        endedPid = child.pid();
    }
    const auto handle = ProcessHandle::open(endedPid);
    ASSERT_FALSE(handle.has_value());
    EXPECT_EQ(handle.error(), ESRCH);
    EXPECT_FALSE(processImagePath(endedPid).has_value());
}
