#pragma once

#include "future/shared_state.h"

#include <memory>

namespace zel_future {

// The producer side of a one-shot value. A promise destroyed without a value
// abandons its state, so no consumer waits forever.
template <typename T>
class Promise {
public:
    explicit Promise(std::shared_ptr<impl::SharedState<T>> state) : state(std::move(state)) {}
    Promise(Promise&&) noexcept = default;
    Promise& operator=(Promise&& other) noexcept
    {
        if (this != &other) {
            abandon();
            state = std::move(other.state);
        }
        return *this;
    }
    Promise(const Promise&) = delete;
    Promise& operator=(const Promise&) = delete;
    ~Promise() { abandon(); }

    // Later calls, and calls after abandon, are ignored.
    void setValue(T value)
    {
        if (state)
            state->setValue(std::move(value));
    }

    void abandon()
    {
        if (state)
            state->abandon();
    }

private:
    std::shared_ptr<impl::SharedState<T>> state; // null once moved from
};

} // namespace zel_future
