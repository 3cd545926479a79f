#include "platform/terminal_raw_mode.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace zentor::platform {
namespace {

termios savedMode;
termios rawMode;
std::atomic<bool> modeChanged{false};

// Whether this process may set the terminal's mode now: its group has the
// terminal, or the terminal is not the one that controls it. A group in the
// background would be stopped for it (SIGTTOU), and would change the mode
// of the shell that has the terminal meanwhile.
bool hasTheTerminal()
{
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == ::getpgrp();
}

void setMode(const termios& mode)
{
    const int errorBefore = errno;
    if (hasTheTerminal())
        ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    errno = errorBefore;
}

void restoreSavedMode()
{
    if (modeChanged.exchange(false))
        setMode(savedMode);
}

void restoreAtExit()
{
    static const bool registered = [] { return std::atexit(restoreSavedMode) == 0; }();
    (void)registered;
}

// The terminal as it was, and then the signal's own end: blocked while the
// handler runs, it arrives once the handler returns, to its default.
void restoreAndEnd(int signalNumber)
{
    restoreSavedMode();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Once the process goes on after a stop, its terminal may have been set by
// whoever had it meanwhile (a shell turns the echo on for itself): the
// question goes on without echo.
void resumeRawMode(int)
{
    if (modeChanged)
        setMode(rawMode);
}

// The terminal as it was for whoever has it while the process is stopped,
// then the stop itself, here, until the process is continued (or at once,
// where the system drops the stop of a group that no shell waits for).
void restoreWhileStopped(int signalNumber)
{
    if (modeChanged)
        setMode(savedMode);
    struct sigaction stopping {};
    stopping.sa_handler = SIG_DFL;
    sigemptyset(&stopping.sa_mask);
    struct sigaction handling {};
    ::sigaction(signalNumber, &stopping, &handling);
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, signalNumber);
    ::raise(signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &stopSignal, nullptr);
    ::sigaction(signalNumber, &handling, nullptr);
    resumeRawMode(signalNumber);
}

struct Caught {
    int signalNumber;
    void (*handler)(int);
};

// The signals whose default ends the process, as another process, the
// terminal or the system sends them (ISIG is off, so the keys that raise
// some of them are read as keys; not the program's own faults), and those
// that stop and continue it.
constexpr Caught caughtSignals[] = {
    {SIGHUP, restoreAndEnd},    {SIGINT, restoreAndEnd},   {SIGQUIT, restoreAndEnd},
    {SIGTERM, restoreAndEnd},   {SIGALRM, restoreAndEnd},  {SIGUSR1, restoreAndEnd},
    {SIGUSR2, restoreAndEnd},   {SIGPIPE, restoreAndEnd},  {SIGPOLL, restoreAndEnd},
    {SIGPROF, restoreAndEnd},   {SIGVTALRM, restoreAndEnd}, {SIGXCPU, restoreAndEnd},
    {SIGXFSZ, restoreAndEnd},   {SIGPWR, restoreAndEnd},   {SIGTSTP, restoreWhileStopped},
    {SIGCONT, resumeRawMode},
};
// What each of them did before; only handlers set in their place go back.
struct sigaction dispositionsBefore[std::size(caughtSignals)];
bool handlerSet[std::size(caughtSignals)] = {};

// Only where a signal does as its default: one ignored, or handled by the
// program, leaves the terminal to its owner.
void catchSignals()
{
    for (std::size_t index = 0; index < std::size(caughtSignals); ++index) {
        struct sigaction& before = dispositionsBefore[index];
        if (::sigaction(caughtSignals[index].signalNumber, nullptr, &before) != 0 || before.sa_handler != SIG_DFL
            || (before.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction catching {};
        catching.sa_handler = caughtSignals[index].handler;
        // A read that the stop cut short goes on.
        catching.sa_flags = SA_RESTART;
        sigemptyset(&catching.sa_mask);
        handlerSet[index] = ::sigaction(caughtSignals[index].signalNumber, &catching, nullptr) == 0;
    }
}

void releaseSignals()
{
    for (std::size_t index = 0; index < std::size(caughtSignals); ++index) {
        if (handlerSet[index])
            ::sigaction(caughtSignals[index].signalNumber, &dispositionsBefore[index], nullptr);
        handlerSet[index] = false;
    }
}

} // namespace

TerminalRawMode::TerminalRawMode()
{
    if (modeChanged || ::tcgetattr(STDIN_FILENO, &savedMode) != 0)
        return;
    restoreAtExit();
    rawMode = savedMode;
    rawMode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    rawMode.c_cc[VMIN] = 1;
    rawMode.c_cc[VTIME] = 0;
    catchSignals();
    modeChanged = true;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &rawMode) != 0) {
        modeChanged = false;
        releaseSignals();
        return;
    }
    active = true;
}

TerminalRawMode::~TerminalRawMode()
{
    if (!active)
        return;
    restoreSavedMode();
    releaseSignals();
}

} // namespace zentor::platform
