#pragma once

#include <atomic>
#include <memory>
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
// The work and its captures end on the thread that ran it, right after it
// ran. Qt keeps its own share of a queued call until the posting call returns,
// and that share can be the last one: the captures (the last reference to a
// QObject of the receiving thread, say) would otherwise end on the posting
// thread, after the receiver ran the work and went on.
template <typename Work>
class PublishedWork {
public:
    explicit PublishedWork(Work work) : packet(std::make_shared<Packet>(std::move(work)))
    {
        packet->published.store(true, std::memory_order_release);
    }

    PublishedWork(const PublishedWork&) = default;
    PublishedWork(PublishedWork&&) noexcept = default;
    PublishedWork& operator=(const PublishedWork&) = default;
    PublishedWork& operator=(PublishedWork&&) noexcept = default;
    // Taken also where the work is dropped unrun (a cancelled pool job).
    ~PublishedWork()
    {
        if (packet)
            take();
    }

    void operator()()
    {
        take();
        {
            Work work = std::move(*packet->work);
            packet->work.reset();
            work();
        }
        // Whichever thread lets go of the emptied packet last sees it emptied.
        packet->published.store(true, std::memory_order_release);
    }

private:
    void take() const { (void)packet->published.load(std::memory_order_acquire); }

    struct Packet {
        explicit Packet(Work work) : work(std::move(work)) {}
        std::optional<Work> work;
        std::atomic<bool> published{false};
    };

    // Shared: QtConcurrent::run copies the function it is given.
    std::shared_ptr<Packet> packet;
};

// The work, to be passed to QMetaObject::invokeMethod with a queued
// connection or to QtConcurrent::run when it runs on another thread.
template <typename Work>
PublishedWork<Work> published(Work work)
{
    return PublishedWork<Work>(std::move(work));
}

} // namespace zel_future
