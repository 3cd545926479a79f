#pragma once

// SIGINT the way a console delivers Ctrl-C: the handler does nothing but write
// one byte to a pipe whose read end the main thread watches, and the default
// disposition is back before the handler runs, so a second Ctrl-C ends the
// process at once.
namespace zentor::platform {

// The read end of the interrupt pipe; readable after an interrupt.
int interruptReadFd();
// Empties the interrupt pipe; returns how many interrupts it held.
int takeInterrupts();

void installInterruptHandler();
void restoreDefaultInterrupt();

} // namespace zentor::platform
