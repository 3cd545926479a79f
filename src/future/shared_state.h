/*
 * Holds the single result shared by a promise and its future, with every field guarded by one
 * mutex. setValue or abandon marks the state ready exactly once, runs the stored completion under
 * the lock and wakes the threads blocked in get, take or waitFor. A completion added after
 * readiness runs at once instead of being stored. cancel sets a flag and runs the cancel callbacks
 * after the lock is released.
 */
#pragma once

#include "future/completion.h"
#include "future/misuse.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zel_future::impl {

// What a promise and its future share. Continuations run under the lock, so a
// continuation that runs directly must not call back into the same state.
template <typename T>
struct SharedState {
    std::mutex mutex;
    std::condition_variable condition;
    std::optional<T> value;                                 // guarded by mutex
    bool ready = false;                                     // guarded by mutex
    bool taken = false;                                     // guarded by mutex
    bool cancelled = false;                                 // guarded by mutex
    // addCompletion enforces the limit of one by ending the process when a completion is already
    // stored.
    std::vector<std::unique_ptr<Completion<T>>> completions; // guarded by mutex; at most one
    std::vector<std::function<void()>> cancelCallbacks;     // guarded by mutex

    void setValue(T newValue)
    {
        std::lock_guard lock(mutex);
        // Whichever of setValue and abandon comes first wins; any later call of either leaves the
        // state as it is.
        if (ready)
            return;
        value = std::move(newValue);
        ready = true;
        // The value stays in the state, so get can still read it after the completion has run.
        for (auto& completion : completions)
            completion->invoke(value);
        condition.notify_all();
    }

    void abandon()
    {
        std::lock_guard lock(mutex);
        if (ready)
            return;
        // The value stays empty, so completions, get and take all see nullopt for an abandoned
        // promise.
        ready = true;
        for (auto& completion : completions)
            completion->invoke(std::nullopt);
        condition.notify_all();
    }

    void addCompletion(std::unique_ptr<Completion<T>> completion)
    {
        std::lock_guard lock(mutex);
        // Only a stored, not-yet-run completion counts. On a ready state completions run at once
        // and are never stored, so any number of them may be added there.
        if (!completions.empty())
            fatalMisuse(secondCompletionMessage);
        if (!ready) {
            completions.push_back(std::move(completion));
            return;
        }
        // After take the value has been moved out, so running a completion with it would hand over
        // an emptied value.
        if (taken)
            fatalMisuse(completionAfterTakeMessage);
        // Run at once and forget it: a later continuation on a ready state is fine.
        completion->invoke(value);
    }

    void cancel()
    {
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            // The callbacks are swapped out under the lock and run after it is released, so a
            // callback may call back into this state without deadlocking on the non-recursive
            // mutex.
            callbacks.swap(cancelCallbacks);
        }
        for (auto& callback : callbacks)
            callback();
    }

    bool isReady()
    {
        std::lock_guard lock(mutex);
        return ready;
    }

    const std::optional<T>& get()
    {
        std::unique_lock lock(mutex);
        // get may be called any number of times before take, but never after it.
        if (taken)
            fatalMisuse(getAfterTakeMessage);
        condition.wait(lock, [this] { return ready; });
        return value;
    }

    std::optional<T> take()
    {
        std::unique_lock lock(mutex);
        if (taken)
            fatalMisuse(secondTakeMessage);
        condition.wait(lock, [this] { return ready; });
        // Marking the value taken turns any later get, take or completion into a fatal misuse.
        taken = true;
        return std::move(value);
    }

    bool waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        if (ready)
            return true;
        const auto deadline = deadlineAfter(timeout);
        // wait_until returns the predicate's result, so the value of ready read here is the same
        // answer even after a spurious wake-up.
        condition.wait_until(lock, deadline, [this] { return ready; });
        return ready;
    }

private:
    static std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout)
    {
        using Clock = std::chrono::steady_clock;
        const auto now = Clock::now();
        // A zero or negative timeout gives a deadline of now, so the wait checks ready once and
        // returns at once.
        if (timeout <= std::chrono::milliseconds::zero())
            return now;
        // The room is the distance left to the clock's maximum, so now + timeout is only computed
        // when it cannot overflow. For example, milliseconds::max() exceeds the room and is
        // clamped to time_point::max().
        const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
        if (timeout >= room)
            return Clock::time_point::max();
        return now + timeout;
    }
};

} // namespace zel_future::impl
