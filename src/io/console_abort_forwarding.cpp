/*
 * Connects or disconnects the global console abort notifier to a front end's abortRequested,
 * switching the interrupt handler along with it, and hands on at once any interrupts held while
 * the main thread was blocked.
 */
#include "io/console_abort_forwarding.h"

#include "io/console_abort_notifier.h"

namespace zentor::io {

void forwardConsoleAbort(InputOutput& frontEnd, bool forward)
{
    util::ConsoleAbortNotifier* notifier = util::consoleAbortNotifier();
    if (forward)
        QObject::connect(notifier, &util::ConsoleAbortNotifier::abortRequested, &frontEnd, &InputOutput::abortRequested);
    else
        QObject::disconnect(notifier, &util::ConsoleAbortNotifier::abortRequested, &frontEnd,
                            &InputOutput::abortRequested);
    notifier->setEnabled(forward);
}

void deliverPendingConsoleAbort()
{
    util::consoleAbortNotifier()->deliverPending();
}

} // namespace zentor::io
