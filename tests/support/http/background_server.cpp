#include "background_server.h"

namespace zentor::test {

BackgroundServer::BackgroundServer(const std::function<void(LoopbackServer&)>& configure,
                                   LoopbackServer::Security security)
    : context(std::make_unique<QObject>())
{
    context->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(context.get(), [&] {
        server = std::make_unique<LoopbackServer>(security);
        origin = server->url(QString()).toString();
        configure(*server);
    }, Qt::BlockingQueuedConnection);
}

BackgroundServer::~BackgroundServer()
{
    QMetaObject::invokeMethod(context.get(), [this] { server.reset(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

QUrl BackgroundServer::url(const QString& path) const
{
    return QUrl(origin + path);
}

void BackgroundServer::withServer(const std::function<void(LoopbackServer&)>& work) const
{
    QMetaObject::invokeMethod(context.get(), [&] { work(*server); }, Qt::BlockingQueuedConnection);
}

} // namespace zentor::test
