/*
 * Implements the global console abort notifier. The platform interrupt handler only writes to a
 * pipe, and a socket notifier on the pipe's read end wakes the main thread. deliverPending then
 * drains the counted interrupts into at most one abortRequested for the process. setEnabled
 * installs or restores the handler only when the state changes, and the destructor restores the
 * default handler. The instance lives in ApplicationGlobal: it is made on the first call and
 * deleted with the application object.
 */
#include "io/console_abort_notifier.h"

#include "io/application_global.h"
#include "platform/interrupt_signal.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

namespace zentor::util {
namespace {

Q_LOGGING_CATEGORY(consoleAbortLog, "zentor.console_abort", QtInfoMsg)

class ConsoleAbortNotifierImpl final : public ConsoleAbortNotifier {
public:
    ConsoleAbortNotifierImpl()
        : interruptWatch(new QSocketNotifier(platform::interruptReadFd(), QSocketNotifier::Read, this))
    {
        // The signal handler only writes to the interrupt pipe; the rest
        // happens here, on the main thread.
        connect(interruptWatch, &QSocketNotifier::activated, this, [this] { deliverPending(); });
    }

    ~ConsoleAbortNotifierImpl() override
    {
        platform::restoreDefaultInterrupt();
        qCDebug(consoleAbortLog) << "Unsubscribed from abort signal.";
    }

    void setEnabled(bool enable) override
    {
        if (enable == enabled)
            return;
        enabled = enable;
        if (enable) {
            platform::installInterruptHandler();
            qCDebug(consoleAbortLog) << "Subscribed to abort signal.";
        } else {
            platform::restoreDefaultInterrupt();
            qCDebug(consoleAbortLog) << "Unsubscribed from abort signal.";
        }
    }

    void deliverPending() override
    {
        // Each interrupt that takeInterrupts reports goes to notify, but only the first emits. For
        // example, three queued Ctrl-C presses give one abortRequested and two warnings.
        for (int interrupts = platform::takeInterrupts(); interrupts > 0; --interrupts)
            notify();
    }

private:
    void notify()
    {
        if (notified) {
            qCWarning(consoleAbortLog) << "Abort signal was already notified.";
            return;
        }
        qCDebug(consoleAbortLog) << "Notifying abort signal...";
        notified = true;
        emit abortRequested();
    }

    QSocketNotifier* interruptWatch;
    bool enabled = false;
    bool notified = false; // never cleared: only the first interrupt aborts
};

} // namespace

ConsoleAbortNotifier* consoleAbortNotifier()
{
    return io::ApplicationGlobal<ConsoleAbortNotifier>::instance(
        []() -> ConsoleAbortNotifier* { return new ConsoleAbortNotifierImpl; });
}

} // namespace zentor::util
