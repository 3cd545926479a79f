#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

// An unbounded queue between any number of producers and one consumer. The
// consumer reports each item it has handled, so producers can wait until
// everything they queued is done.
template <typename T>
class BlockingQueue {
public:
    // Appends the item while the queue is open; a closed queue drops it.
    void push(T item)
    {
        {
            const std::lock_guard lock(mutex);
            if (!open)
                return;
            items.push_back(std::move(item));
            ++unfinished;
        }
        changed.notify_all();
    }

    // Waits while the queue is open and empty. Items left in a closed queue are
    // still handed out; no value means closed and empty.
    std::optional<T> pop()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !open || !items.empty(); });
        if (items.empty())
            return std::nullopt;
        T item = std::move(items.front());
        items.pop_front();
        return item;
    }

    // One item taken with pop has been handled.
    void markDone()
    {
        {
            const std::lock_guard lock(mutex);
            if (unfinished > 0)
                --unfinished;
        }
        changed.notify_all();
    }

    // Waits until every pushed item has been handled; false on timeout.
    bool waitUntilDone(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return unfinished == 0; });
    }

    void setOpen()
    {
        const std::lock_guard lock(mutex);
        open = true;
    }

    void close()
    {
        {
            const std::lock_guard lock(mutex);
            open = false;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed; // with mutex
    std::deque<T> items;             // guarded by mutex
    std::size_t unfinished = 0;      // guarded by mutex: pushed but not yet marked done
    bool open = false;               // guarded by mutex
};
