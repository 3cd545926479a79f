#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace zentor::test {

// How long a test waits for an event that must come.
constexpr int stepEventTimeoutMs = 15000;

// Runs the event loop until the condition holds; false when the time ran out.
// Sleeps only while no event arrives: a timer wakes the loop at the deadline.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = stepEventTimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.start(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace zentor::test
