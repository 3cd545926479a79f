#pragma once

#include "loopback_server.h"

#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zentor::test {

// A loopback server with a thread of its own, for tests that wait for another
// process (the zentor binary, curl) without running an event loop themselves.
// The server is made and configured on its thread and goes with this object.
class BackgroundServer {
public:
    explicit BackgroundServer(const std::function<void(LoopbackServer&)>& configure,
                              LoopbackServer::Security security = LoopbackServer::Security::Plain,
                              const ListeningPlace& place = {});
    ~BackgroundServer();
    BackgroundServer(const BackgroundServer&) = delete;
    BackgroundServer& operator=(const BackgroundServer&) = delete;

    QUrl url(const QString& path) const;
    // Runs on the server's thread while the server waits.
    void withServer(const std::function<void(LoopbackServer&)>& work) const;

private:
    // Runs the work on the server's thread and waits for it. The hand-over
    // both ways goes through a std::mutex, not Qt's blocking connection, so a
    // thread checker sees what each side wrote before the other reads it.
    void onServerThread(const std::function<void()>& work) const;

    // Made before the thread starts, so both sides see them made.
    mutable std::mutex handOverMutex;
    mutable std::condition_variable handedBack;
    mutable bool workDone = false; // guarded by handOverMutex

    QThread thread;
    // Lives on the thread; the server's calls go through it.
    std::unique_ptr<QObject> context;
    // Scheme, host and port, read once the server listens.
    QString origin;
    std::unique_ptr<LoopbackServer> server;
};

} // namespace zentor::test
