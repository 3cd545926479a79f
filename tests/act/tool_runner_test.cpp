/*
 * Runs small shell scripts through runTool, runToolOutput and runToolSucceeded and checks how each
 * judges the exit code, gathers the output lines of both streams, passes arguments on, logs the
 * run and handles programs that fail, are missing or crash. Each test writes its scripts into the
 * fixture's directory and, where logging matters, reads the Qt messages caught by a MessageCapture
 * made before the run.
 */
#include "act/tool_runner.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "script_dir.h"

#include <gtest/gtest.h>

#include <thread>

namespace zentor::util {
namespace {

class ToolRunner : public ::testing::Test {
protected:
    // write(name, body) returns the path of a runnable script with that body; path() is the
    // directory that holds them.
    testing::ScriptDir scripts;
};

TEST_F(ToolRunner, JudgesTheExitCodeByTheAcceptedList)
{
    // An empty accepted list lets only 0 succeed, while a non-empty list replaces it, so 0 fails
    // against {3010}. The shell keeps an exit status to eight bits, so 3010 is written as 3010 %
    // 256, which is 194.
    const struct {
        int exitCode;
        QVector<int> accepted;
        bool succeeds;
    } cases[] = {
        {.exitCode = 0, .accepted = {}, .succeeds = true},
        {.exitCode = 1, .accepted = {}, .succeeds = false},
        {.exitCode = 0, .accepted = {3010}, .succeeds = false},
        {.exitCode = 3010 % 256, .accepted = {0, 3010 % 256}, .succeeds = true},
        {.exitCode = 7, .accepted = {0, 3}, .succeeds = false},
    };
    for (const auto& each : cases) {
        const QString tool = scripts.write("exit", QStringLiteral("exit %1").arg(each.exitCode));
        EXPECT_EQ(runToolSucceeded(tool, {}, each.accepted), each.succeeds)
            << "exit " << each.exitCode << " accepted " << each.accepted.size();
    }
}

TEST_F(ToolRunner, JoinsTheTrimmedCompleteLinesOfBothStreams)
{
    // Lines are trimmed, empty ones dropped and the rest joined with no separator. A last line
    // without a line break is dropped, a NUL byte ends the output with the later lines lost too,
    // and the last case expects its bytes read as Latin-1.
    const struct {
        const char* body;
        QString output;
    } cases[] = {
        {.body = "printf 'one\\n\\n   two  \\n'", .output = "onetwo"},
        {.body = "printf 'out\\n'; printf 'err\\n' >&2", .output = "outerr"},
        {.body = "printf 'kept\\nlost'", .output = "kept"},
        {.body = "printf 'no line break at all'", .output = ""},
        {.body = "printf 'ab\\000cd\\nef\\n'", .output = "ab"},
        {.body = "printf '\\351t\\351\\n'", .output = QString::fromLatin1("\xe9t\xe9")},
    };
    for (const auto& each : cases) {
        const QString tool = scripts.write("print", each.body);
        EXPECT_EQ(runToolOutput(tool, {}, {0}), std::optional<QString>(each.output)) << each.body;
    }
}

TEST_F(ToolRunner, HandsEachArgumentOverAsItIs)
{
    // Each argument is printed in brackets, so spaces, an empty argument, a quote, a dollar sign
    // and a star must all come back unexpanded.
    const QString tool = scripts.write("args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done");
    EXPECT_EQ(runTool(tool, {"a b", "", "c\"d", "$HOME", "*"}, {}),
              std::optional<QString>(R"([a b][][c"d][$HOME][*])"));
}

TEST_F(ToolRunner, GivesNoOutputWhenTheRunFails)
{
    const MessageCapture messages;
    const QString tool = scripts.write("fails", "printf 'first\\nsecond\\n'; exit 2");
    // Exit code 2 against {0} makes runToolOutput give nullopt even though lines were printed.
    EXPECT_EQ(runToolOutput(tool, {"-x"}, {0}), std::nullopt);
    // The lines that came are still in the log.
    EXPECT_TRUE(messages.contains(QtDebugMsg, "tool: \"first\""));
    EXPECT_TRUE(messages.contains(QtDebugMsg, "tool: \"second\""));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "(code=2)"));
    // The start message quotes the program and lists its arguments in parentheses.
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Starting \"" + tool + "\" with (\"-x\")"));
}

TEST_F(ToolRunner, FailsForAMissingProgramAndACrash)
{
    const MessageCapture messages;
    EXPECT_EQ(runTool(scripts.path() + "/missing", {}, {0}), std::nullopt);
    EXPECT_EQ(runTool("", {}, {0}), std::nullopt);
    // Killed by a signal: no accepted code makes that a success.
    const QString crash = scripts.write("crash", "printf 'before\\n'; kill -SEGV $$");
    // Accepting 11 and 139, the signal number and 128 plus it, still gives no success.
    EXPECT_EQ(runTool(crash, {}, {0, 1, 11, 139}), std::nullopt);
    // The missing program, the empty name and the crash must each leave exactly one warning
    // carrying "(code=".
    EXPECT_EQ(messages.texts(QtWarningMsg).filter("(code=").size(), 3) << messages.texts(QtWarningMsg).join("\n").toStdString();
}

// A program that reads its input must not wait for ever: nothing is written
// to it, and its input ends at once.
TEST_F(ToolRunner, ClosesTheProgramsInput)
{
    const QString reader = scripts.write("reader", "while read line; do printf 'got %s\\n' \"$line\"; done; echo end");
    EXPECT_EQ(runTool(reader, {}, {0}), std::optional<QString>("end"));
    // cat found on the search path copies its closed input, so the output is an empty string, not
    // nullopt.
    EXPECT_EQ(runTool("cat", {}, {0}), std::optional<QString>(""));
}

// The actions run programs on threads of their own, without an event loop.
TEST_F(ToolRunner, RunsOnAThreadWithoutEventLoop)
{
    const MessageCapture messages;
    const QString tool = scripts.write("hello", "echo hello");
    std::optional<QString> output;
    // The lambda writes output by reference, so the thread is joined before output is read.
    std::thread([&] { output = runTool(tool, {}, {0}); }).join();
    EXPECT_EQ(output, std::optional<QString>("hello"));
    // A run off the main thread must log no warnings at all.
    EXPECT_TRUE(messages.texts(QtWarningMsg).isEmpty()) << messages.texts(QtWarningMsg).join("\n").toStdString();
}

} // namespace
} // namespace zentor::util
