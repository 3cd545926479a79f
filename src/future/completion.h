#pragma once

#include "future/published_work.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zel_future::impl {

template <typename T>
using Callback = std::function<void(std::optional<T>)>;

// A continuation that runs wherever the value is delivered.
template <typename T>
class Completion {
public:
    explicit Completion(Callback<T> callback) : callback(std::move(callback)) {}
    virtual ~Completion() = default;

    virtual void invoke(std::optional<T> value) { callback(std::move(value)); }

protected:
    Callback<T> callback;
};

// A continuation bound to a QObject: it runs on that object's thread, and not
// at all once the object is gone.
template <typename T>
class CompletionWithContext : public Completion<T> {
public:
    CompletionWithContext(QObject* context, Callback<T> callback)
        : Completion<T>(std::move(callback)), guard(std::make_shared<ContextGuard>(context))
    {
        // The handler holds the guard, not this object: a destruction signal
        // that is already being delivered may outlive the completion.
        destroyedConnection = QObject::connect(
            context, &QObject::destroyed, [guard = guard] {
                std::lock_guard lock(guard->mutex);
                guard->context = nullptr;
            });
    }

    // The connection and the callback are taken down on the context's thread.
    // A completion often dies on the producer's thread (with the last promise)
    // while the context is being destroyed on its own: disconnecting from here
    // would read the half-destroyed context. The guard's lock keeps the context
    // alive until the hand-over is posted; a context destroyed before it runs
    // drops it and has no connections left anyway.
    ~CompletionWithContext() override
    {
        std::lock_guard lock(guard->mutex);
        if (!guard->context)
            return;
        onContextThread([connection = destroyedConnection, callback = std::move(this->callback)] {
            QObject::disconnect(connection);
        });
    }

    void invoke(std::optional<T> value) override
    {
        // Holding the guard's lock keeps the context alive until the call is
        // posted; a context destroyed later drops its posted events itself.
        std::lock_guard lock(guard->mutex);
        if (!guard->context)
            return;
        onContextThread([callback = this->callback, value = std::move(value)]() mutable { callback(std::move(value)); });
    }

private:
    // Runs the work at once on the context's own thread, and posts it to the
    // context's event loop from any other. Called under the guard's lock with
    // the context set.
    template <typename Work>
    void onContextThread(Work work)
    {
        if (QThread::currentThread() == guard->context->thread())
            work();
        else
            QMetaObject::invokeMethod(guard->context, published(std::move(work)), Qt::QueuedConnection);
    }

    struct ContextGuard {
        explicit ContextGuard(QObject* context) : context(context) {}
        std::mutex mutex;
        QObject* context; // guarded by mutex
    };

    std::shared_ptr<ContextGuard> guard;
    QMetaObject::Connection destroyedConnection; // guarded by guard->mutex
};

} // namespace zel_future::impl
