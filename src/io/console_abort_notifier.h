#pragma once

#include <QObject>

namespace zentor::util {

// Turns the first Ctrl-C of the process into abortRequested on the main
// thread. A second Ctrl-C ends the process.
class ConsoleAbortNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs (true) or removes (false) the interrupt handler.
    virtual void setEnabled(bool enable) = 0;
    // Turns a Ctrl-C that came meanwhile into abortRequested now, for a
    // caller that blocked the main thread while it came.
    virtual void deliverPending() = 0;

signals:
    void abortRequested();
};

// The global notifier, created on first use (call it first on the main
// thread); null once it was destroyed with the application object.
ConsoleAbortNotifier* consoleAbortNotifier();

} // namespace zentor::util
