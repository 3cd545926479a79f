#pragma once

#include <QNetworkAccessManager>

namespace zentor::repocomm {

// The network layer of the downloads: Qt's, but a file URL is answered by a
// LocalFileReply, which reads only what a run may read of this machine and
// never waits for a FIFO's writer, where Qt's own reading of a file URL
// follows every link and waits on a FIFO for good.
class NetworkAccess : public QNetworkAccessManager {
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};

} // namespace zentor::repocomm
