#include "pty_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

TEST(TerminalFrontEnd, PasswordIsTypedWithoutEchoAndEchoComesBack)
{
    PtyProcess terminal({"ansi", "ask-password", "anna", "", "ask-username", ""});
    ASSERT_TRUE(terminal.waitFor("Password for anna: "));
    ASSERT_TRUE(terminal.waitForEcho(false));
    terminal.type("se\x7f" "cret\r");
    ASSERT_TRUE(terminal.waitFor("Username: "));
    ASSERT_TRUE(terminal.waitForEcho(true));
    terminal.type("bob\r");
    ASSERT_TRUE(terminal.waitFor("answer[]: bob")) << terminal.output().toStdString();
    EXPECT_TRUE(terminal.output().contains("answer[anna]: scret"));
    const QString duringEntry =
        QString::fromUtf8(terminal.output()).section("Password for anna: ", 1).section("answer[anna]", 0, 0);
    EXPECT_FALSE(duringEntry.contains("cret")) << "the password was echoed: " << duringEntry.toStdString();
    EXPECT_TRUE(terminal.output().contains("bob\r\n")) << "the user name is echoed again";
}

TEST(TerminalFrontEnd, CtrlCCancelsThePasswordOnly)
{
    PtyProcess terminal({"plain", "ask-password", "anna", "", "comment", "still running"});
    ASSERT_TRUE(terminal.waitForEcho(false));
    terminal.type("ab\x03");
    ASSERT_TRUE(terminal.waitFor("answer[anna]: <none>"));
    ASSERT_TRUE(terminal.waitFor("done"));
    const int status = terminal.waitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A request to end, a terminal that hangs up, or any other signal that
// ends the program as it stands (SIGINT too, where the program does not
// handle it: Ctrl-C is a key there, but another process can send it), at
// the password question ends the program as it would, and the terminal
// echoes again.
TEST(TerminalFrontEnd, EndingSignalsAtThePasswordGiveTheEchoBack)
{
    // SIGQUIT leaves no core file behind.
    rlimit coreLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &coreLimit), 0);
    const rlimit noCore{.rlim_cur = 0, .rlim_max = coreLimit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGALRM, SIGUSR1}) {
        SCOPED_TRACE(sigabbrev_np(signalNumber));
        PtyProcess terminal({"plain", "ask-password", "anna", ""});
        ASSERT_TRUE(terminal.waitForEcho(false));
        terminal.signal(signalNumber);
        const int status = terminal.waitForExit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_TRUE(terminal.waitForEcho(true));
    }
    ::setrlimit(RLIMIT_CORE, &coreLimit);
}

// A password question whose program is stopped and then goes on, as a
// shell with job control does it (kill -STOP or -TSTP, then fg): while it is
// stopped, the terminal is the shell's, which turns its echo on; once the
// question goes on, it does so without echo again, and the password typed
// then is not shown. A SIGTSTP, which the program sees coming, gives the
// terminal its echo back before the program stops.
TEST(TerminalFrontEnd, AStoppedPasswordQuestionGoesOnWithoutEcho)
{
    const struct {
        int stop;
        bool echoGivenBack;
    } cases[] = {{.stop = SIGSTOP, .echoGivenBack = false}, {.stop = SIGTSTP, .echoGivenBack = true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(sigabbrev_np(each.stop));
        PtyProcess terminal({"plain", "ask-password", "anna", ""}, PtyProcess::Place::ShellJob);
        ASSERT_TRUE(terminal.waitFor("Password for anna: "));
        ASSERT_TRUE(terminal.waitForEcho(false));

        terminal.signal(each.stop);
        ASSERT_TRUE(terminal.waitForStop());
        EXPECT_TRUE(!each.echoGivenBack || terminal.echoes());
        terminal.setEcho(true);
        terminal.signal(SIGCONT);

        ASSERT_TRUE(terminal.waitForEcho(false));
        terminal.type("secret\r");
        ASSERT_TRUE(terminal.waitFor("answer[anna]: secret")) << terminal.output().toStdString();
        const QString duringEntry =
            QString::fromUtf8(terminal.output()).section("Password for anna: ", 1).section("answer[anna]", 0, 0);
        EXPECT_FALSE(duringEntry.contains("secret")) << "the password was echoed: " << duringEntry.toStdString();
        const int status = terminal.waitForExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(TerminalFrontEnd, FirstCtrlCAbortsAndTheSecondEndsTheProcess)
{
    PtyProcess terminal({"plain", "--debug", "subscribe-abort", "wait-abort", "wait-forever"});
    ASSERT_TRUE(terminal.waitFor("Subscribed to abort signal."));
    terminal.type("\x03");
    ASSERT_TRUE(terminal.waitFor("abort requested"));
    terminal.type("\x03");
    const int status = terminal.waitForExit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << terminal.output().toStdString();
    EXPECT_EQ(terminal.output().count("abort requested"), 1);
}

TEST(TerminalFrontEnd, JsonOnATerminalTakesRepliesAndCtrlC)
{
    PtyProcess terminal({"json", "--debug", "subscribe-abort", "ask-username", "r", "wait-abort"});
    ASSERT_TRUE(terminal.waitFor(R"json({"data":{"id":1043,"prompt":"Username (in r)","type":"username"},"method":"input"})json"));
    EXPECT_FALSE(terminal.output().contains("abort-enable")) << "on a terminal abort comes from Ctrl-C";
    terminal.type(R"({"reply":{"id":1043,"text":"u"}})" "\r");
    ASSERT_TRUE(terminal.waitFor("answer[r]: u")) << terminal.output().toStdString();
    terminal.type("\x03");
    ASSERT_TRUE(terminal.waitFor("abort requested")) << terminal.output().toStdString();
    ASSERT_TRUE(terminal.waitFor("done"));
}

} // namespace
