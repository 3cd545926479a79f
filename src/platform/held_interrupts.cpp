/*
 * Installs a handler for SIGINT and SIGTERM that only records the first signal number in a
 * process-wide flag, keeping the earlier dispositions in the object for the destructor to put back
 * unless holdUntilTheProcessEnds was called.
 */
#include "platform/held_interrupts.h"

namespace zentor::platform {

namespace {

volatile std::sig_atomic_t firstReceived = 0;

void note(int signalNumber)
{
    // Only the first is kept: SIGINT followed by SIGTERM leaves SIGINT.
    if (firstReceived == 0)
        firstReceived = signalNumber;
}

void hold(int signalNumber, struct sigaction& before)
{
    struct sigaction noting {};
    noting.sa_handler = note;
    // The second of the same signal finds the default disposition.
    noting.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&noting.sa_mask);
    ::sigaction(signalNumber, &noting, &before);
}

} // namespace

HeldInterrupts::HeldInterrupts()
{
    firstReceived = 0;
    hold(SIGINT, interruptBefore);
    hold(SIGTERM, terminationBefore);
}

HeldInterrupts::~HeldInterrupts()
{
    if (!givesBack)
        return;
    ::sigaction(SIGINT, &interruptBefore, nullptr);
    ::sigaction(SIGTERM, &terminationBefore, nullptr);
}

int HeldInterrupts::received() const
{
    return firstReceived;
}

void HeldInterrupts::holdUntilTheProcessEnds()
{
    givesBack = false;
}

} // namespace zentor::platform
