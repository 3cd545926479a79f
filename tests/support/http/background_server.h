#pragma once

#include "loopback_server.h"

#include <QThread>

#include <functional>
#include <memory>

namespace zentor::test {

// A loopback server with a thread of its own, for tests that wait for another
// process (the zentor binary, curl) without running an event loop themselves.
// The server is made and configured on its thread and goes with this object.
class BackgroundServer {
public:
    explicit BackgroundServer(const std::function<void(LoopbackServer&)>& configure,
                              LoopbackServer::Security security = LoopbackServer::Security::Plain);
    ~BackgroundServer();
    BackgroundServer(const BackgroundServer&) = delete;
    BackgroundServer& operator=(const BackgroundServer&) = delete;

    QUrl url(const QString& path) const;
    // Runs on the server's thread while the server waits.
    void withServer(const std::function<void(LoopbackServer&)>& work) const;

private:
    QThread thread;
    // Lives on the thread; the server's calls go through it.
    std::unique_ptr<QObject> context;
    // Scheme, host and port, read once the server listens.
    QString origin;
    std::unique_ptr<LoopbackServer> server;
};

} // namespace zentor::test
