#include "future/published_work.h"
#include "unseen_hand_over.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Tells on which thread it ended.
class EndWitness {
public:
    explicit EndWitness(std::thread::id& endedOn) : endedOn(endedOn) {}
    ~EndWitness() { endedOn = std::this_thread::get_id(); }

private:
    std::thread::id& endedOn;
};

// Qt keeps a share of a queued call until the posting call returns, and the
// receiver may run the work before that: whoever lets go last, the work's
// captures (the last reference to an object of the receiver, say) end on the
// thread that ran it.
TEST(PublishedWork, TheCapturesEndOnTheThreadThatRanTheWork)
{
    std::thread::id endedOn;
    std::thread::id ranOn;
    bool ran = false;
    auto posted = zel_future::published([witness = std::make_shared<EndWitness>(endedOn), &ran] { ran = true; });
    auto queued = posted; // the queue's share
    std::thread receiver([&] {
        ranOn = std::this_thread::get_id();
        queued();
    });
    receiver.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(endedOn, ranOn);
}

// A work never run (a cancelled pool job, a call to an object already gone)
// ends with the last share of it.
TEST(PublishedWork, AWorkNeverRunEndsWithItsLastShare)
{
    std::thread::id endedOn;
    bool ran = false;
    auto posted = zel_future::published([witness = std::make_shared<EndWitness>(endedOn), &ran] { ran = true; });
    std::thread([queued = posted] {}).join();
    EXPECT_EQ(endedOn, std::thread::id());
    { const auto dropped = std::move(posted); }
    EXPECT_FALSE(ran);
    EXPECT_EQ(endedOn, std::this_thread::get_id());
}

// The receiver of a queued call runs the work and frees Qt's wrapper of it,
// or frees it unrun with the receiving object, long after the posting thread
// went on: the work orders the hand-over itself, whether or not a thread
// checker still remembers the post.
TEST(PublishedWork, AQueuedCallIsOrderedByItselfLongAfterThePost)
{
    for (const bool runs : {true, false}) {
        auto receiver = std::make_unique<QObject>();
        UnseenHandOver handOver;
        bool ran = false;
        std::thread poster([target = receiver.get(), &handOver, &ran] {
            QMetaObject::invokeMethod(target, zel_future::published([&ran] { ran = true; }), Qt::QueuedConnection);
            handOver.forgetThenHandOver();
        });
        handOver.await();
        if (runs)
            QCoreApplication::processEvents();
        receiver.reset(); // a call still queued goes with it
        EXPECT_EQ(ran, runs);
        poster.join();
    }
}

} // namespace
