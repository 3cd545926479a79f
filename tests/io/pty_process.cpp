/*
 * Runs the front-end driver on a pseudo-terminal for tests. The constructor uses forkpty and then
 * either execs the driver directly or, for a shell job, forks once more so the driver runs in its
 * own foreground group beneath a waiting parent. `type` writes keys to the master side, and
 * `readSome` appends what the terminal showed to `shown`. The wait methods poll for text, echo
 * state, a stop or the end until a 20-second deadline. `driver` picks the process to signal, and
 * `waitForExit` reaps the child and sets `pid` to -1 so the destructor does not kill it again.
 */
#include "pty_process.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Deadline in milliseconds shared by every wait.
constexpr int timeoutMs = 20000;

// In the child that forkpty made: starts the driver as a shell starts a
// job, and ends as the job does.
[[noreturn]] void runAsAShellsJob(char* const argv[])
{
    // The parent stays behind as the waiting "shell"; the child becomes the job.
    const pid_t job = ::fork();
    if (job == 0) {
        // The new group asks for the terminal from the background, which
        // SIGTTOU would stop while it is not blocked.
        sigset_t backgroundWrite;
        sigemptyset(&backgroundWrite);
        sigaddset(&backgroundWrite, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &backgroundWrite, nullptr);
        // `setpgid(0, 0)` starts a group whose id is the job's pid, and `tcsetpgrp` gives that
        // group the terminal. A failure exits 126, distinct from 127 for a failed exec.
        if (::setpgid(0, 0) != 0 || ::tcsetpgrp(STDIN_FILENO, ::getpid()) != 0)
            ::_exit(126);
        ::sigprocmask(SIG_UNBLOCK, &backgroundWrite, nullptr);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // Waits through EINTR, then exits with the job's status, or 128 plus the signal number when
    // the job was killed, as a shell reports it.
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

} // namespace

PtyProcess::PtyProcess(const QStringList& arguments, Place place)
    : place(place)
{
    // Driver path first, then the arguments in UTF-8. `words` owns the bytes that `argv` points
    // into, so it must outlive the exec.
    std::vector<QByteArray> words{QByteArrayLiteral(FRONTEND_DRIVER)};
    for (const QString& argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    // execv needs the list to end in a null pointer.
    argv.push_back(nullptr);

    // The child gets the terminal's slave side as its controlling terminal and standard streams;
    // `master` is the parent's end.
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (place == Place::ShellJob)
            runAsAShellsJob(argv.data());
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // On failure `pid` is -1; the test is marked failed but the object stays usable for its
    // destructor.
    EXPECT_GT(pid, 0) << "forkpty failed";
}

PtyProcess::~PtyProcess()
{
    // `pid` is -1 after `waitForExit` or a failed fork, so only a child not yet reaped is killed
    // and waited for.
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
        ::close(master);
}

void PtyProcess::type(const QByteArray& keys)
{
    // A short or failed write fails the test and returns at once.
    ASSERT_EQ(::write(master, keys.constData(), keys.size()), keys.size());
}

bool PtyProcess::waitFor(const QByteArray& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // `shown` keeps everything read so far, so text that arrived before this call also counts.
    while (!shown.contains(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left becomes poll's timeout; `readSome` returning false means a timeout or a
        // hung-up terminal.
        if (left.count() <= 0 || !readSome(static_cast<int>(left.count())))
            return false;
    }
    return true;
}

bool PtyProcess::waitForEcho(bool on)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before reading, so a state that already matches returns at once.
        if (echoes() == on)
            return true;
        // Keep the terminal drained meanwhile; a short read timeout paces the loop.
        readSome(5);
    }
    return false;
}

pid_t PtyProcess::driver() const
{
    // Here the forked child is itself the driver.
    if (place == Place::SessionLeader)
        return pid;
    // A job leads the terminal's foreground group once it has it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pid_t foreground = ::tcgetpgrp(master);
    // The foreground group stays the intermediate process's own, whose id is `pid`, until the
    // job's `tcsetpgrp` runs, so this loop waits for that change.
    while (foreground == pid && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        foreground = ::tcgetpgrp(master);
    }
    // Falls back to `pid` when `tcgetpgrp` fails and returns -1.
    return foreground > 0 ? foreground : pid;
}

void PtyProcess::signal(int signalNumber)
{
    // In the ShellJob case the signal reaches the job, not the waiting parent.
    ASSERT_EQ(::kill(driver(), signalNumber), 0);
}

bool PtyProcess::waitForStop() const
{
    // Reads the Linux procfs stat line for the driver.
    const QByteArray stat = "/proc/" + QByteArray::number(driver()) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        QFile file(QString::fromLatin1(stat));
        // An unreadable file gives empty bytes, which never start with 'T', so the loop retries.
        // `lastIndexOf` steps past any ')' inside the program name.
        const QByteArray fields = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // The state follows the name in parentheses.
        if (fields.mid(fields.lastIndexOf(')') + 1).trimmed().startsWith('T'))
            return true;
        // Polls every 5 ms until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool PtyProcess::echoes() const
{
    termios mode{};
    // A failed `tcgetattr` reads as echo off.
    return ::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

void PtyProcess::setEcho(bool on)
{
    termios mode{};
    ASSERT_EQ(::tcgetattr(master, &mode), 0);
    // Only the ECHO bit changes; the other local flags stay as they were.
    mode.c_lflag = on ? mode.c_lflag | ECHO : mode.c_lflag & ~tcflag_t(ECHO);
    ASSERT_EQ(::tcsetattr(master, TCSANOW, &mode), 0);
}

int PtyProcess::waitForExit()
{
    // Drain the terminal so the driver never blocks on a full one.
    while (readSome(timeoutMs)) {
    }
    // The status is read only after reading stops, whether by timeout or hang-up.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Marks the child as reaped so the destructor skips kill and waitpid.
    pid = -1;
    return status;
}

bool PtyProcess::readSome(int timeoutMs)
{
    // Returns false on a timeout (0) or a poll error (-1).
    pollfd watch{master, POLLIN, 0};
    if (::poll(&watch, 1, timeoutMs) <= 0)
        return false;
    // At most 4096 bytes per call; callers loop for more.
    char bytes[4096];
    const ssize_t count = ::read(master, bytes, sizeof bytes);
    if (count <= 0)
        return false; // the driver ended and the terminal hung up
    shown.append(bytes, static_cast<int>(count));
    return true;
}
