#include "background_server.h"

#include "future/published_work.h"
#include "package/libcrypto_threads.h"

namespace zentor::test {

BackgroundServer::BackgroundServer(const std::function<void(LoopbackServer&)>& configure,
                                   LoopbackServer::Security security, const ListeningPlace& place)
    : context(std::make_unique<QObject>())
{
    context->moveToThread(&thread);
    thread.start();
    onServerThread([&] {
        server = std::make_unique<LoopbackServer>(security, place);
        origin = server->url(QString()).toString();
        configure(*server);
    });
}

BackgroundServer::~BackgroundServer()
{
    // Serving (TLS above all) leaves libcrypto state on the thread; given back
    // here, it cannot meet libcrypto's exit cleanup while the thread winds down.
    onServerThread([this] {
        const LibcryptoJobScope libcrypto;
        server.reset();
    });
    thread.quit();
    thread.wait();
}

QUrl BackgroundServer::url(const QString& path) const
{
    return QUrl(origin + path);
}

void BackgroundServer::withServer(const std::function<void(LoopbackServer&)>& work) const
{
    onServerThread([&] { work(*server); });
}

void BackgroundServer::onServerThread(const std::function<void()>& work) const
{
    // Held while posting and released by the wait: what this thread wrote is
    // seen by the work, and what the work wrote is seen here afterwards.
    std::unique_lock lock(handOverMutex);
    workDone = false;
    QMetaObject::invokeMethod(context.get(), zel_future::published([&] {
        std::lock_guard workLock(handOverMutex);
        work();
        workDone = true;
        handedBack.notify_one();
    }), Qt::QueuedConnection);
    handedBack.wait(lock, [&] { return workDone; });
}

} // namespace zentor::test
