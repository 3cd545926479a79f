/*
 * Creates a future and a promise on one new shared state, so a value set through the promise
 * reaches the future.
 */
#pragma once

#include "future/future.h"
#include "future/promise.h"

#include <memory>
#include <utility>

namespace zel_future {

template <typename T>
std::pair<std::unique_ptr<Future<T>>, std::unique_ptr<Promise<T>>> makeFutureAndPromise()
{
    auto state = std::make_shared<impl::SharedState<T>>();
    return {std::make_unique<impl::Future<T>>(state), std::make_unique<Promise<T>>(state)};
}

} // namespace zel_future
