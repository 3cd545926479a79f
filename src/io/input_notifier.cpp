#include "io/input_notifier.h"

#include "future/published_work.h"
#include "io/application_global.h"
#include "io/standard_streams.h"
#include "platform/console_input.h"

#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <thread>

namespace io {
namespace {

constexpr int pollIntervalMs = 100;

// Console mode (stdout is a terminal): the main thread's event loop watches
// standard input.
class ConsoleInputNotifier final : public InputNotifier {
public:
    ConsoleInputNotifier() : socketNotifier(new QSocketNotifier(0, QSocketNotifier::Read, this))
    {
        connect(socketNotifier, &QSocketNotifier::activated, this, [this] {
            socketNotifier->setEnabled(false);
            emit readyRead();
        });
    }

    void enable() override
    {
        // The socket notifier only accepts switching on its own thread.
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(this, zel_future::published([this] { enable(); }), Qt::QueuedConnection);
            return;
        }
        // Bytes read ahead into our buffer leave the descriptor quiet.
        if (stdIn().hasBufferedInput()) {
            QMetaObject::invokeMethod(this, [this] { emit readyRead(); }, Qt::QueuedConnection);
            return;
        }
        socketNotifier->setEnabled(true);
    }

    void disable() override
    {
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(this, zel_future::published([this] { disable(); }), Qt::QueuedConnection);
            return;
        }
        socketNotifier->setEnabled(false);
    }

private:
    QSocketNotifier* socketNotifier;
};

// Pipe mode: a thread of its own looks at standard input while armed, so that
// a pipe or file works without a console.
class PipeInputNotifier final : public InputNotifier {
public:
    PipeInputNotifier() : pollThread([this] { pollLoop(); }) {}

    ~PipeInputNotifier() override
    {
        stop = 1;
        armed = 1;
        armed.notify_all();
        pollThread.join();
    }

    void enable() override
    {
        armed = 1;
        armed.notify_all();
    }

    void disable() override { armed = 0; }

private:
    void pollLoop()
    {
        // stop is checked before every wait: it is set before the destructor's
        // own arming, which this loop may consume.
        while (!stop) {
            armed.wait(0);
            if (stop)
                return;
            if (inputWaiting() && armed.exchange(0) == 1 && !stop)
                QMetaObject::invokeMethod(this, zel_future::published([this] { emit readyRead(); }),
                                          Qt::QueuedConnection);
        }
    }

    static bool inputWaiting()
    {
        return stdIn().hasBufferedInput()
            || zentor::platform::waitForStandardInput(-1, pollIntervalMs) == zentor::platform::InputWait::Readable;
    }

    std::atomic<int> stop{0};
    std::atomic<int> armed{0};
    std::thread pollThread;
};

} // namespace

InputNotifier* inputNotifier()
{
    return ApplicationGlobal<InputNotifier>::instance([]() -> InputNotifier* {
        // The choice looks at stdout: a console front end is a person, a pipe a program.
        if (isStdoutTerminal())
            return new ConsoleInputNotifier;
        return new PipeInputNotifier;
    });
}

} // namespace io
