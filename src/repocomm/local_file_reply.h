#pragma once

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zentor::repocomm {

// The answer to a request for a file URL, read from below the folder that
// holds the file (localFolderHolding) and never from elsewhere: a link or
// ".." that leads out of the folder, a file below no such folder, what
// is not a regular file (a FIFO, a device), and a file that the folder's
// owner could not read (a hard link to another user's file) fail the
// request at once, with why. The file is read a piece at a time from the event loop, each piece
// once the one before has been taken, so that a file of any size is never
// held in memory as a whole and the run goes on between pieces (a stop that
// the user asks for is heard). Like every reply, it signals nothing inside
// the call that made it.
class LocalFileReply : public QNetworkReply {
    Q_OBJECT
public:
    LocalFileReply(const QNetworkRequest& request, QObject* parent);

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void open();
    void readPiece();
    void scheduleRead();
    void fail(NetworkError code, const QString& cause);
    void end();

    platform::FileDescriptor descriptor;
    QFile file;
    QByteArray piece;
    qint64 received = 0;
    qint64 size = 0;
    bool readScheduled = false;
};

} // namespace zentor::repocomm
