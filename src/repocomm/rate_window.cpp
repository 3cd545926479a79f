/*
 * Counts received bytes per timer window once an answer begins, emitting fellShort and stopping
 * when a window falls below the floor; restart and hold stop the timer.
 */
#include "repocomm/rate_window.h"

namespace zentor::repocomm {

RateWindow::RateWindow(TransferFloor floor, QObject* parent) : QObject(parent), limit(floor)
{
    timer.setInterval(limit.window);
    connect(&timer, &QTimer::timeout, this, &RateWindow::windowEnded);
}

void RateWindow::answerBegan()
{
    if (answering)
        return;
    answering = true;
    resume();
}

void RateWindow::received(qint64 bytes)
{
    bytesInWindow += bytes;
}

void RateWindow::restart()
{
    answering = false;
    timer.stop();
}

void RateWindow::hold()
{
    timer.stop();
}

void RateWindow::resume()
{
    if (!answering)
        return;
    bytesInWindow = 0;
    timer.start();
}

void RateWindow::windowEnded()
{
    // A window that met the floor starts the next one from zero while the timer keeps running.
    if (bytesInWindow >= limit.bytesPerWindow()) {
        bytesInWindow = 0;
        return;
    }
    timer.stop();
    emit fellShort();
}

} // namespace zentor::repocomm
