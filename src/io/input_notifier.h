#pragma once

#include <QObject>

namespace io {

// Tells the main thread, once per arming, that standard input has something to
// read (data or its end).
class InputNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Both may be called from any thread.
    virtual void enable() = 0;
    virtual void disable() = 0;

signals:
    void readyRead();
};

// The global notifier, created on first use (call it first on the main thread);
// null once it was destroyed with the application object.
InputNotifier* inputNotifier();

} // namespace io
