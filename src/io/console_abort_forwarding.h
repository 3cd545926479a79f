#pragma once

#include "io/input_output.h"

namespace zentor::io {

// Starts (forward true) or stops passing the console abort notifier's
// abortRequested on as the front end's own, and installs or removes the
// interrupt handler with it.
void forwardConsoleAbort(InputOutput& frontEnd, bool forward);

// Passes on at once a Ctrl-C that came while the main thread was blocked
// (reading an answer), before what waited for that answer acts on it.
void deliverPendingConsoleAbort();

} // namespace zentor::io
