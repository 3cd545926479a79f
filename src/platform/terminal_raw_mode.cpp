#include "platform/terminal_raw_mode.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace zentor::platform {
namespace {

termios savedMode;
std::atomic<bool> modeChanged{false};

// The signals whose default ends the process, as another process, the
// terminal or the system sends them (ISIG is off, so the keys that raise
// some of them are read as keys); not the program's own faults.
constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1, SIGUSR2,
                                 SIGPIPE, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR};
// What each of them did before; only handlers set in their place go back.
struct sigaction dispositionsBefore[std::size(endingSignals)];
bool handlerSet[std::size(endingSignals)] = {};

void restoreSavedMode()
{
    if (modeChanged.exchange(false))
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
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

// Only where a signal would end the process as it is: one ignored, or
// handled by the program, leaves the terminal to its owner.
void catchEndingSignals()
{
    for (std::size_t index = 0; index < std::size(endingSignals); ++index) {
        struct sigaction& before = dispositionsBefore[index];
        if (::sigaction(endingSignals[index], nullptr, &before) != 0 || before.sa_handler != SIG_DFL
            || (before.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction restoring {};
        restoring.sa_handler = restoreAndEnd;
        sigemptyset(&restoring.sa_mask);
        handlerSet[index] = ::sigaction(endingSignals[index], &restoring, nullptr) == 0;
    }
}

void releaseEndingSignals()
{
    for (std::size_t index = 0; index < std::size(endingSignals); ++index) {
        if (handlerSet[index])
            ::sigaction(endingSignals[index], &dispositionsBefore[index], nullptr);
        handlerSet[index] = false;
    }
}

} // namespace

TerminalRawMode::TerminalRawMode()
{
    if (modeChanged || ::tcgetattr(STDIN_FILENO, &savedMode) != 0)
        return;
    restoreAtExit();
    termios raw = savedMode;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    catchEndingSignals();
    modeChanged = true;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        modeChanged = false;
        releaseEndingSignals();
        return;
    }
    active = true;
}

TerminalRawMode::~TerminalRawMode()
{
    if (!active)
        return;
    restoreSavedMode();
    releaseEndingSignals();
}

} // namespace zentor::platform
