#include "platform/terminal_raw_mode.h"

#include <atomic>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace zentor::platform {
namespace {

termios savedMode;
std::atomic<bool> modeChanged{false};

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
    modeChanged = true;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        modeChanged = false;
        return;
    }
    active = true;
}

TerminalRawMode::~TerminalRawMode()
{
    if (active)
        restoreSavedMode();
}

} // namespace zentor::platform
