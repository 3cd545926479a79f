/*
 * Runs a small HTTP or HTTPS server whose answers are scripted per path. A QTcpServer subclass
 * passes each accepted descriptor to a new HttpConnection, whose parent is the server and which is
 * deleted once it reports closed. Each parsed request comes back through respond. respond records
 * it, emits requestReceived, checks the route's Basic credentials and then takes the route's next
 * response, either a file answer or a scripted one.
 */
#include "loopback_server.h"

#include "http_connection.h"
#include "test_certificates.h"

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>

#include <algorithm>
#include <functional>

namespace zentor::test {
namespace {

// Hands every accepted descriptor to a callback instead of queueing a socket.
class Listener final : public QTcpServer {
public:
    explicit Listener(std::function<void(qintptr)> accept) : accept(std::move(accept)) {}

protected:
    // No QTcpSocket is made for the descriptor; HttpConnection sets it on its own QSslSocket,
    // which can then start TLS.
    void incomingConnection(qintptr descriptor) override { accept(descriptor); }

private:
    std::function<void(qintptr)> accept;
};

const TlsIdentity* identityFor(LoopbackServer::Security security)
{
    switch (security) {
    case LoopbackServer::Security::Plain:
        return nullptr;
    case LoopbackServer::Security::Tls:
        return &testCertificates().trustedServer;
    case LoopbackServer::Security::UntrustedTls:
        return &testCertificates().untrustedServer;
    }
    return nullptr;
}

} // namespace

LoopbackServer::LoopbackServer(Security security, const ListeningPlace& place) : security(security)
{
    const TlsIdentity* identity = identityFor(security);
    // The identity is chosen once and shared by every connection, each parented to this server.
    listener = std::make_unique<Listener>([this, identity](qintptr descriptor) {
        auto* connection = new HttpConnection(
            descriptor, identity, [this](const HttpRequest& request) { return respond(request); }, this);
        // A closed connection deletes itself later; any still open go with the server, their
        // parent.
        connect(connection, &HttpConnection::closed, connection, &QObject::deleteLater);
    });
    // A port of 0 lets the system choose; isListening and port report the outcome.
    listener->listen(place.address, place.port);
}

LoopbackServer::~LoopbackServer() = default;

bool LoopbackServer::isListening() const
{
    return listener->isListening();
}

quint16 LoopbackServer::port() const
{
    return listener->serverPort();
}

QUrl LoopbackServer::url(const QString& path) const
{
    const QString scheme = security == Security::Plain ? QStringLiteral("http") : QStringLiteral("https");
    // The address is the one listened on, so a ListeningPlace on another loopback address shows in
    // the URL; the path is appended as given.
    return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, listener->serverAddress().toString()).arg(port()).arg(path));
}

QUrl LoopbackServer::refusingUrl(const QString& path)
{
    QTcpServer bound;
    // The port is closed before it is returned, so a connection to it is refused unless something
    // else binds it in the meantime.
    if (!bound.listen(QHostAddress::LocalHost))
        qFatal("No loopback port could be bound");
    const quint16 port = bound.serverPort();
    bound.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

void LoopbackServer::serveBytes(const QString& path, const QByteArray& body)
{
    script(path, {HttpResponse::ok(body)});
}

void LoopbackServer::serveFile(const QString& path, const QString& filePath)
{
    Route& route = routes[path];
    // Clearing the scripted responses makes nextResponse take the file; script does the reverse.
    // Credentials on the route stay.
    route.responses.clear();
    route.filePath = filePath;
}

void LoopbackServer::script(const QString& path, QVector<HttpResponse> responses)
{
    Route& route = routes[path];
    route.responses = std::move(responses);
    route.filePath.reset();
}

void LoopbackServer::requireBasicAuth(const QString& path, const QString& user, const QString& password,
                                      const QString& realm, LoginCharset charset)
{
    Route& route = routes[path];
    const QString login = user + QLatin1Char(':') + password;
    // Latin-1 holds only code points up to 0xFF, so a login with any character beyond that has no
    // Latin-1 form.
    const bool inLatin1 = std::all_of(login.cbegin(), login.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (charset == LoginCharset::Utf8)
        route.expectedAuthorization = "Basic " + login.toUtf8().toBase64();
    else if (inLatin1)
        route.expectedAuthorization = "Basic " + login.toLatin1().toBase64();
    else
        route.expectedAuthorization = "none that Latin-1 writes";
    route.realm = realm;
    route.asksForUtf8 = charset == LoginCharset::Utf8;
}

int LoopbackServer::requestCount(const QString& path) const
{
    return static_cast<int>(
        std::count_if(received.cbegin(), received.cend(), [&path](const HttpRequest& request) {
            return request.path == path;
        }));
}

HttpResponse LoopbackServer::respond(const HttpRequest& request)
{
    // Every request is recorded before routing, so requestCount also counts those answered 404 or
    // 401.
    received.append(request);
    emit requestReceived(request);
    const auto found = routes.find(request.path);
    if (found == routes.end())
        return HttpResponse::withStatus(404, "not found");
    Route& route = *found;
    // Credentials are checked before the script, and a refused request uses up no scripted
    // response.
    if (!route.expectedAuthorization.isEmpty() && request.header("Authorization") != route.expectedAuthorization)
        return HttpResponse::unauthorized(route.realm, route.asksForUtf8);
    return nextResponse(route);
}

HttpResponse LoopbackServer::nextResponse(Route& route)
{
    if (route.filePath) {
        // A trial open decides between a file answer and a 404 when the request comes; the file is
        // opened again when it is sent.
        if (!QFile(*route.filePath).open(QIODevice::ReadOnly))
            return HttpResponse::withStatus(404, "not found");
        return HttpResponse::file(*route.filePath);
    }
    if (route.responses.isEmpty())
        return HttpResponse::withStatus(404, "not found");
    // The last response stays and repeats: a script of closedWithoutAnswer then ok closes once and
    // answers ok to every later request.
    if (route.responses.size() == 1)
        return route.responses.constFirst();
    return route.responses.takeFirst();
}

QSslCertificate LoopbackServer::testAuthority()
{
    return testCertificates().authority;
}

QByteArray LoopbackServer::testAuthorityPem()
{
    return testCertificates().authorityPem;
}

void LoopbackServer::trustTestAuthority()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(testAuthority());
    // This changes the process-wide default, so only sockets configured after the call pick up the
    // authority.
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace zentor::test
