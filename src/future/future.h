#pragma once

#include "future/shared_state.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zel_future {

// The consumer side of a one-shot value. Dropping a future after registering a
// continuation is fine: the continuation still runs when the value comes.
template <typename T>
class Future {
public:
    virtual ~Future() = default;

    // Runs where the value is delivered (at once when it is there already).
    virtual void then(std::function<void(std::optional<T>)> callback) = 0;
    // Runs on the context's thread; never once the context is destroyed. A
    // null context drops the callback.
    virtual void then(QObject* context, std::function<void(std::optional<T>)> callback) = 0;
    virtual void cancel() = 0;
    virtual bool isReady() = 0;
    // Block until the state is ready; no value means the promise was abandoned.
    virtual const std::optional<T>& get() = 0;
    virtual std::optional<T> take() = 0;
    virtual bool waitFor(std::chrono::milliseconds timeout) = 0;
};

namespace impl {

template <typename T>
class Future final : public zel_future::Future<T> {
public:
    explicit Future(std::shared_ptr<SharedState<T>> state) : state(std::move(state)) {}

    void then(std::function<void(std::optional<T>)> callback) override
    {
        state->addCompletion(std::make_unique<Completion<T>>(std::move(callback)));
    }

    void then(QObject* context, std::function<void(std::optional<T>)> callback) override
    {
        if (!context)
            return;
        state->addCompletion(std::make_unique<CompletionWithContext<T>>(context, std::move(callback)));
    }

    void cancel() override { state->cancel(); }
    bool isReady() override { return state->isReady(); }
    const std::optional<T>& get() override { return state->get(); }
    std::optional<T> take() override { return state->take(); }
    bool waitFor(std::chrono::milliseconds timeout) override { return state->waitFor(timeout); }

private:
    std::shared_ptr<SharedState<T>> state;
};

} // namespace impl
} // namespace zel_future
