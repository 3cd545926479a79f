#include "message_capture.h"
#include "qt_printers.h"
#include "util/log_categories.h"
#include "util/process_termination.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentor::util;

namespace {

// A running copy of the test child; killed when the test leaves it running.
class Child {
public:
    explicit Child(const QString& program, const QStringList& arguments = {})
    {
        process.start(program, arguments);
        ready = process.waitForReadyRead(10000) && process.readAll().startsWith("ready");
    }
    ~Child()
    {
        process.kill();
        process.waitForFinished();
    }
    ProcessInfo info() const { return {QFileInfo(process.program()).fileName(), quint32(process.processId())}; }
    bool hasEnded() { return process.state() == QProcess::NotRunning || process.waitForFinished(10000); }

    QProcess process;
    bool ready = false;
};

} // namespace

TEST(TerminateProcess, ClosesAChildThatEndsOnRequest)
{
    Child child(UTIL_TEST_CHILD);
    ASSERT_TRUE(child.ready);
    MessageCapture capture;

    EXPECT_EQ(terminateProcess(child.info(), utilLog()), processEnded);
    EXPECT_TRUE(child.hasEnded());
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Running process ID matched:"));
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Process closed."));
    EXPECT_FALSE(capture.contains("Termination"));
}

TEST(TerminateProcess, KillsAChildThatIgnoresTheRequest)
{
    Child child(UTIL_TEST_CHILD, {"--ignore-term"});
    ASSERT_TRUE(child.ready);
    MessageCapture capture;

    EXPECT_EQ(terminateProcess(child.info(), utilLog()), processEnded);
    EXPECT_TRUE(child.hasEnded());
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Waiting for process to close: timeout."));
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Failed to close process gracefully, requesting to terminate..."));
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Termination succeeded."));
}

TEST(TerminateProcess, NeedsNameAndIdToMatch)
{
    Child child(UTIL_TEST_CHILD);
    ASSERT_TRUE(child.ready);
    MessageCapture capture;

    EXPECT_EQ(terminateProcess({"another-name", child.info().pid}, utilLog()), processNotHandled);
    EXPECT_TRUE(capture.contains(QtDebugMsg, "No running process found."));
    EXPECT_EQ(child.process.state(), QProcess::Running);
}

TEST(TerminateProcessByPath, SkipsSameNamedProcessesOfAnotherPath)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QFileInfo(UTIL_TEST_CHILD).fileName());
    ASSERT_TRUE(QFile::copy(UTIL_TEST_CHILD, copy));
    Child original(UTIL_TEST_CHILD);
    Child copied(copy);
    ASSERT_TRUE(original.ready && copied.ready);
    MessageCapture capture;

    EXPECT_EQ(terminateProcessByPath(copy, utilLog()), processEnded);
    EXPECT_TRUE(copied.hasEnded());
    EXPECT_EQ(original.process.state(), QProcess::Running);
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Running process path matched."));

    EXPECT_EQ(terminateProcessByPath(folder.filePath("never-started"), utilLog()), processNotHandled);
}

TEST(ProcessNameMatches, AddsExeOnlyToTheSearchedName)
{
    const struct {
        QString executable;
        QString searched;
        bool matches;
    } cases[] = {
        {.executable = "tool", .searched = "tool", .matches = true},
        {.executable = "tool.exe", .searched = "tool", .matches = true},
        {.executable = "tool.exe", .searched = "tool.exe", .matches = true},
        {.executable = "tool", .searched = "tool.exe", .matches = false},
        {.executable = "Tool.exe", .searched = "tool", .matches = false},
        {.executable = "tool.exe.exe", .searched = "tool", .matches = false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(processNameMatches(test.executable, test.searched), test.matches)
            << test.executable.toStdString() << " / " << test.searched.toStdString();
    }
}
