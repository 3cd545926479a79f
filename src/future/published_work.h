#pragma once

#include <atomic>
#include <optional>
#include <utility>

namespace zel_future {

// Work handed to another thread through one of Qt's queues (a queued call to
// an object of that thread, the thread pool). The queue orders the hand-over
// with its own locks, which a thread checker cannot see inside the system's Qt;
// the work is also published with a release store and taken with an acquire
// load before it runs, so everything the handing thread did before, the work's
// captures included, is visibly ordered before the work.
//
// The wrapper that Qt allocates around the work on the handing thread (a
// queued call's slot object, a pool task) and frees on the other is ordered
// the same way: the work's own handle in it is read with an acquire load by
// the thread that runs or frees it, and the runner stores it again once done.
// Qt's wrapper is otherwise ordered only by Qt's queue; a thread checker
// could tell that hand-over from a race only by the frames of the post, which
// it no longer has once the handing thread went on long enough (a busy
// thread, or one that ended among many others).
//
// The work and its captures end on the thread that ran it, right after it
// ran. Qt keeps its own share of a queued call until the posting call returns,
// and that share can be the last one: the captures (the last reference to a
// QObject of the receiving thread, say) would otherwise end on the posting
// thread, after the receiver ran the work and went on.
template <typename Work>
class PublishedWork {
public:
    explicit PublishedWork(Work work) { publish(new Packet(std::move(work))); }
    // Shared: QtConcurrent::run copies the function it is given.
    PublishedWork(const PublishedWork& other) { publish(other.share()); }
    PublishedWork(PublishedWork&& other) noexcept { publish(other.packet.exchange(nullptr, std::memory_order_acq_rel)); }
    PublishedWork& operator=(const PublishedWork&) = delete;
    PublishedWork& operator=(PublishedWork&&) = delete;
    // Taken also where the work is dropped unrun (a cancelled pool job, a
    // call to an object destroyed before it ran).
    ~PublishedWork() { release(packet.load(std::memory_order_acquire)); }

    void operator()()
    {
        Packet* const taken = packet.load(std::memory_order_acquire);
        {
            Work work = std::move(*taken->work);
            taken->work.reset();
            work();
        }
        // Whichever thread frees this wrapper or the emptied packet sees it emptied.
        publish(taken);
    }

private:
    struct Packet {
        explicit Packet(Work work) : work(std::move(work)) {}
        std::optional<Work> work;
        std::atomic<int> shares{1};
    };

    void publish(Packet* shared) { packet.store(shared, std::memory_order_release); }

    Packet* share() const
    {
        Packet* const shared = packet.load(std::memory_order_acquire);
        if (shared)
            shared->shares.fetch_add(1, std::memory_order_relaxed);
        return shared;
    }

    static void release(Packet* shared)
    {
        if (shared && shared->shares.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete shared;
    }

    std::atomic<Packet*> packet{nullptr}; // null once moved from
};

// The work, to be passed to QMetaObject::invokeMethod with a queued
// connection or to QtConcurrent::run when it runs on another thread.
template <typename Work>
PublishedWork<Work> published(Work work)
{
    return PublishedWork<Work>(std::move(work));
}

} // namespace zel_future
