#pragma once

#include <csignal>

namespace zentor::platform {

// SIGINT and SIGTERM held back while the object lives, for work that must
// not end half-way and looks for them at places of its own, where what it
// made can still be taken away: the first of them is only noted; a second
// of the same signal ends the process at once, as it would without the
// object. The dispositions from before come back when it goes. One object
// at a time.
class HeldInterrupts {
public:
    HeldInterrupts();
    ~HeldInterrupts();
    HeldInterrupts(const HeldInterrupts&) = delete;
    HeldInterrupts& operator=(const HeldInterrupts&) = delete;

    // The first of the two signals that came since the object was made; 0
    // when none did.
    int received() const;

    // For work that is over, whose end a signal must not turn into a kill:
    // the signals stay held as they are when the object goes, until the
    // process ends.
    void holdUntilTheProcessEnds();

private:
    struct sigaction interruptBefore {};
    struct sigaction terminationBefore {};
    // The dispositions from before, when the object goes.
    bool givesBack = true;
};

} // namespace zentor::platform
