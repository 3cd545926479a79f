#pragma once

#include "repocomm/transfer_floor.h"

#include <QObject>
#include <QTimer>

namespace zentor::repocomm {

// Judges one transfer against its floor, window by window, from the moment
// its server begins to answer: before that, only the downloader's silence
// timeout applies, so a server that takes its time to answer and then
// sends briskly is not cut off.
class RateWindow : public QObject {
    Q_OBJECT
public:
    RateWindow(TransferFloor floor, QObject* parent);

    const TransferFloor& floor() const { return limit; }

    // The answer has begun: the first window opens, unless one is open.
    void answerBegan();
    void received(qint64 bytes);
    // A new request goes out (a redirect, a retry): the next window opens
    // with its answer.
    void restart();
    // While a login is asked the network layer holds every transfer: no
    // window runs, and the one after starts afresh.
    void hold();
    void resume();

signals:
    // A window brought less than the floor; the windows stop.
    void fellShort();

private:
    void windowEnded();

    const TransferFloor limit;
    QTimer timer;
    bool answering = false;
    qint64 bytesInWindow = 0;
};

} // namespace zentor::repocomm
