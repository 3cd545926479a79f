#pragma once

#include "http_exchange.h"
#include "test_certificates.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QSslSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace zentor::test {

// One client connection of the loopback server: reads requests one after the
// other on the same connection and writes what the responder says.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Responder = std::function<HttpResponse(const HttpRequest&)>;

    // With an identity the connection speaks TLS.
    HttpConnection(qintptr descriptor, const TlsIdentity* identity, Responder responder, QObject* parent);

signals:
    void closed();

private:
    void onReadyRead();
    std::optional<HttpRequest> takeRequest();
    void answer(const HttpResponse& response);
    QByteArray headOf(const HttpResponse& response, qint64 contentLength) const;
    void sendFile(const HttpResponse& response);
    void sendFilePieces();
    void sendFiller();
    QByteArray encodedBody(const HttpResponse& response) const;
    void sendNextPiece();

    QSslSocket socket;
    QByteArray buffer;
    Responder responder;
    bool answering = true; // false while a body trickles, and once an answer stalled or closes the connection
    QTimer pieceTimer;
    QByteArray unsentBody; // the rest of a trickling answer
    int pieceSize = 0;
    std::unique_ptr<QFile> streamedFile; // the rest of a file answer
    bool endless = false;                // an endless answer is being sent
};

} // namespace zentor::test
