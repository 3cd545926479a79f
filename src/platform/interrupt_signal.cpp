#include "platform/interrupt_signal.h"

#include "platform/wake_pipe.h"

#include <csignal>

namespace zentor::platform {
namespace {

// Created before any handler is installed and never destroyed, so the handler
// cannot meet a half-built or closed pipe.
const WakePipe& interruptPipe()
{
    static const WakePipe* pipe = new WakePipe;
    return *pipe;
}

void onInterrupt(int)
{
    interruptPipe().wake();
}

void setDisposition(int signalNumber, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

int interruptReadFd()
{
    return interruptPipe().readFd();
}

int takeInterrupts()
{
    return interruptPipe().drain();
}

void installInterruptHandler()
{
    interruptPipe();
    setDisposition(SIGINT, onInterrupt, SA_RESETHAND | SA_RESTART);
}

void restoreDefaultInterrupt()
{
    setDisposition(SIGINT, SIG_DFL, 0);
}

} // namespace zentor::platform
