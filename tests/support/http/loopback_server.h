#pragma once

#include "http_exchange.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>
#include <optional>

class QTcpServer;

namespace zentor::test {

// Where a server listens: 127.0.0.1 at a port of the system's choice unless
// a test needs a given address and port (a scheme's own port, on an address
// of the loopback range that no other test takes).
struct ListeningPlace {
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 0;
};

// An HTTP or HTTPS server on 127.0.0.1 with a port of the system's choice,
// answering on the calling thread's event loop. Every path is scripted on its
// own; an unknown path answers 404.
//
//   LoopbackServer server;                        // or Security::Tls
//   server.serveBytes("/repo/zentor-metadata.json", json);
//   server.script("/flaky", {HttpResponse::closedWithoutAnswer(), HttpResponse::ok("x")});
//   download(server.url("/flaky"));  ...  server.requestCount("/flaky") == 2
class LoopbackServer : public QObject {
    Q_OBJECT
public:
    enum class Security {
        Plain,        // http
        Tls,          // https with a certificate of the test authority (see trustTestAuthority)
        UntrustedTls, // https with a self-signed certificate for another host name
    };

    explicit LoopbackServer(Security security = Security::Plain, const ListeningPlace& place = {});
    ~LoopbackServer() override;

    bool isListening() const;
    quint16 port() const;
    // The scheme, the address and the port, followed by the path (which may carry a query).
    QUrl url(const QString& path) const;
    // An http URL of 127.0.0.1 at a port that the system gave and that was
    // closed again at once: nothing listens there, so a connection is refused.
    static QUrl refusingUrl(const QString& path);

    // 200 with these bytes on every request.
    void serveBytes(const QString& path, const QByteArray& body);
    // 200 with the file's contents, read while they are sent, so that a large
    // file is never held whole; 404 when the file cannot be read when the
    // request comes.
    void serveFile(const QString& path, const QString& filePath);
    // The responses in order, one per request; the last one repeats.
    void script(const QString& path, QVector<HttpResponse> responses);
    // How the server reads a login: as Latin-1, as servers do where their
    // challenge names no charset, or as UTF-8, which its challenge then asks
    // for (charset="UTF-8").
    enum class LoginCharset { Latin1, Utf8 };
    // Requests without these credentials get a 401 challenge for the realm
    // before anything scripted for the path. A login that Latin-1 cannot
    // write is taken from no request of a Latin-1 server.
    void requireBasicAuth(const QString& path, const QString& user, const QString& password, const QString& realm,
                          LoginCharset charset = LoginCharset::Latin1);

    // Requests read for the path, answered or not.
    int requestCount(const QString& path) const;
    QVector<HttpRequest> requests() const { return received; }

    // The authority behind Security::Tls, as a certificate and as PEM text
    // (for a program that reads its trust anchors from a file).
    static QSslCertificate testAuthority();
    static QByteArray testAuthorityPem();
    // Makes the authority trusted by every later TLS connection of this process.
    static void trustTestAuthority();

signals:
    void requestReceived(const zentor::test::HttpRequest& request);

private:
    struct Route {
        QVector<HttpResponse> responses;
        std::optional<QString> filePath;
        QByteArray expectedAuthorization; // empty: none needed
        QString realm;
        bool asksForUtf8 = false;
    };

    HttpResponse respond(const HttpRequest& request);
    HttpResponse nextResponse(Route& route);

    Security security;
    std::unique_ptr<QTcpServer> listener;
    QHash<QString, Route> routes;
    QVector<HttpRequest> received;
};

} // namespace zentor::test
