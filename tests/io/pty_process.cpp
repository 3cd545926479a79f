#include "pty_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int timeoutMs = 20000;

} // namespace

PtyProcess::PtyProcess(const QStringList& arguments)
{
    std::vector<QByteArray> words{QByteArrayLiteral(FRONTEND_DRIVER)};
    for (const QString& argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    EXPECT_GT(pid, 0) << "forkpty failed";
}

PtyProcess::~PtyProcess()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
        ::close(master);
}

void PtyProcess::type(const QByteArray& keys)
{
    ASSERT_EQ(::write(master, keys.constData(), keys.size()), keys.size());
}

bool PtyProcess::waitFor(const QByteArray& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!shown.contains(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(static_cast<int>(left.count())))
            return false;
    }
    return true;
}

bool PtyProcess::waitForEcho(bool on)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        termios mode{};
        if (::tcgetattr(master, &mode) == 0 && ((mode.c_lflag & ECHO) != 0) == on)
            return true;
        // Keep the terminal drained meanwhile; a short read timeout paces the loop.
        readSome(5);
    }
    return false;
}

void PtyProcess::signal(int signalNumber)
{
    ASSERT_EQ(::kill(pid, signalNumber), 0);
}

int PtyProcess::waitForExit()
{
    // Drain the terminal so the driver never blocks on a full one.
    while (readSome(timeoutMs)) {
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
}

bool PtyProcess::readSome(int timeoutMs)
{
    pollfd watch{master, POLLIN, 0};
    if (::poll(&watch, 1, timeoutMs) <= 0)
        return false;
    char bytes[4096];
    const ssize_t count = ::read(master, bytes, sizeof bytes);
    if (count <= 0)
        return false; // the driver ended and the terminal hung up
    shown.append(bytes, static_cast<int>(count));
    return true;
}
