/*
 * Tests of zel_future's future and promise pair, which share one state made by
 * makeFutureAndPromise. setValue fills the state once. abandon, or the end of the last promise,
 * closes it without a value. then registers a continuation, either plainly or bound to a QObject
 * context, and get, take, waitFor and isReady read the state. The tests pin down which thread a
 * continuation runs on, whether it runs at all once its context is gone, and what it leaves
 * behind. Recorder serves as that context, and UnseenHandOver stops a thread checker from seeing
 * the ordering between producer and receiver.
 */
#include "future/zel_future.h"
#include "unseen_hand_over.h"

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Emits `called` when a continuation ran, remembering the thread and value.
class Recorder : public QObject {
    Q_OBJECT
public:
    // The lambda captures this, so it may only run while the Recorder lives; the tests with a
    // destroyed context rely on then never calling it after that.
    std::function<void(std::optional<QString>)> callback()
    {
        // Records the value, the thread it ran on and the count, then emits called so that a
        // QSignalSpy can wait for it.
        return [this](std::optional<QString> value) {
            received = std::move(value);
            thread = QThread::currentThread();
            ++calls;
            emit called();
        };
    }

    // Continuations that still watch this object's end.
    int destroyedWatchers() const { return receivers(SIGNAL(destroyed(QObject*))); }

    // The last value received; it stays empty until a continuation runs.
    std::optional<QString> received;
    // The thread the last call ran on, compared with the context's thread.
    QThread* thread = nullptr;
    int calls = 0;

signals:
    void called();
};

// On a state that already holds a value, then calls the continuation before it returns. A second
// one is allowed here, unlike on an open state, which ends the process.
TEST(ZelFuture, ContinuationOnReadyStateRunsAtOnceAndMayBeRepeated)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    promise->setValue("r");

    std::vector<std::optional<QString>> seen;
    future->then([&](std::optional<QString> value) { seen.push_back(value); });
    future->then([&](std::optional<QString> value) { seen.push_back(value); });

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], QString("r"));
    EXPECT_EQ(seen[1], QString("r"));
}

// abandon closes the state, so the later setValue changes nothing. seen is an optional of an
// optional so the test can tell "never called" from "called without a value".
TEST(ZelFuture, AbandonedStateDeliversNoValue)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    promise->abandon();
    promise->setValue("late");

    std::optional<std::optional<QString>> seen;
    future->then([&](std::optional<QString> value) { seen = value; });

    ASSERT_TRUE(seen.has_value());
    EXPECT_FALSE(seen->has_value());
    EXPECT_FALSE(future->get().has_value());
}

// Only the first setValue counts; the second leaves "first" in place.
TEST(ZelFuture, SecondValueIsIgnored)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    promise->setValue("first");
    promise->setValue("second");
    EXPECT_EQ(future->get(), QString("first"));
}

TEST(ZelFuture, ContinuationWithoutContextRunsOnProducerThread)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    std::thread::id ranOn;
    future->then([&](std::optional<QString>) { ranOn = std::this_thread::get_id(); });
    // The state keeps the continuation after the future handle is gone, so the call still happens.
    future.reset(); // the continuation outlives the future

    std::thread::id producer;
    std::thread worker([&, promise = std::move(promise)] {
        producer = std::this_thread::get_id();
        // With no context, the continuation runs right here, inside setValue, on the worker
        // thread.
        promise->setValue("x");
    });
    worker.join();

    EXPECT_EQ(ranOn, producer);
}

TEST(ZelFuture, ContinuationWithContextRunsOnContextThread)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    Recorder recorder;
    QSignalSpy spy(&recorder, &Recorder::called);
    future->then(&recorder, recorder.callback());
    future.reset();

    std::thread worker([promise = std::move(promise)] { promise->setValue("from worker"); });
    worker.join();
    // After join the worker is finished, so a call that had run on it would already show in calls.
    EXPECT_EQ(recorder.calls, 0) << "must be queued to the context's thread, not run on the worker";

    // spy.wait runs this thread's event loop, which delivers the call queued to the recorder's
    // thread.
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(recorder.thread, QThread::currentThread());
    EXPECT_EQ(recorder.received, QString("from worker"));
}

TEST(ZelFuture, ContinuationWithContextOnProducerThreadRunsInsideSetValue)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    Recorder recorder;
    future->then(&recorder, recorder.callback());

    // Producer and context share one thread, so the call is direct and needs no event loop.
    promise->setValue("now");

    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.received, QString("now"));
}

TEST(ZelFuture, ContinuationRunsOnThreadOfContextLivingElsewhere)
{
    QThread contextThread;
    auto* recorder = new Recorder;
    recorder->moveToThread(&contextThread);
    // The recorder lives on contextThread, so it is freed there once that thread finishes.
    QObject::connect(&contextThread, &QThread::finished, recorder, &QObject::deleteLater);
    contextThread.start();

    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    // Told by the continuation itself: a signal spy on this thread would miss
    // a call that came before it began to wait.
    std::promise<QThread*> ran;
    // The continuation reports through a std::future it sets itself, so the result cannot be
    // missed by a wait that began too late.
    std::future<QThread*> ranOn = ran.get_future();
    future->then(recorder, [&ran, callback = recorder->callback()](std::optional<QString> value) {
        callback(std::move(value));
        ran.set_value(QThread::currentThread());
    });
    promise->setValue("v");

    // Thirty seconds bounds the wait, so a continuation that never runs fails the test instead of
    // hanging it.
    ASSERT_EQ(ranOn.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(ranOn.get(), &contextThread);
    // The thread must be stopped and joined before the stack-owned QThread is destroyed at the end
    // of the scope.
    contextThread.quit();
    contextThread.wait();
}

TEST(ZelFuture, DestroyedContextIsNeverCalled)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    bool called = false;
    {
        QObject context;
        // The context dies at the end of this block, before any value exists.
        future->then(&context, [&](std::optional<QString>) { called = true; });
    }
    promise->setValue("too late");
    // Handles any call that might have been queued, so a dropped call is proven dropped and not
    // merely late.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(ZelFuture, ContextDestroyedWhileCallIsQueuedDropsTheCall)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    bool called = false;
    auto* context = new QObject;
    future->then(context, [&](std::optional<QString>) { called = true; });
    std::thread worker([promise = std::move(promise)] { promise->setValue("queued"); });
    worker.join();

    // The call was queued from the worker but not yet delivered; deleting its context here must
    // discard it.
    delete context;
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// The front end's reader thread drops the last promise right after the
// answer, while the main thread handles the answer and destroys the context:
// the continuation dies on the producer's thread as its context dies on its
// own. Repeated so that a thread checker sees both orders.
TEST(ZelFuture, ContinuationDyingOnProducerThreadLeavesItsDyingContextAlone)
{
    // 200 rounds so that the producer's teardown and the main thread's delete of the context
    // overlap in both orders.
    for (int round = 0; round < 200; ++round) {
        auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
        auto* context = new Recorder;
        future->then(context, context->callback());
        future.reset();
        std::thread producer([promise = std::move(promise)]() mutable {
            promise->setValue("answer");
            // This drops the last reference to the state, so the continuation is destroyed on the
            // producer thread.
            promise.reset(); // the state and its continuation die here
        });
        // Blocks on events until the queued call arrives; the context is then deleted while the
        // producer may still be tearing down.
        while (context->calls == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        delete context;
        producer.join();
    }
}

TEST(ZelFuture, ContinuationDroppedOnProducerThreadStopsWatchingItsContext)
{
    // One context serves every round, as a front end answers one question after another.
    Recorder context; // lives on: one question after another
    for (int question = 0; question < 3; ++question) {
        auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
        future->then(&context, context.callback());
        future.reset();
        std::thread producer([promise = std::move(promise)]() mutable {
            promise->setValue("answer");
            promise.reset();
        });
        producer.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(context.calls, question + 1);
    }
    // A continuation that has delivered its answer must stop watching the context's end; otherwise
    // a long-lived context would collect one watcher per question.
    EXPECT_EQ(context.destroyedWatchers(), 0);
}

// The front end's reader delivers the answer and drops the last promise, so
// that the continuation's call and its take-down are posted to the context,
// and reads on long before the main thread runs them, or frees the context
// (the locked-files step) with them still queued.
TEST(ZelFuture, CallsPostedToTheContextAreOrderedLongAfterTheProducerWentOn)
{
    // One round processes the queued calls; the other frees the context with them still queued.
    for (const bool contextLives : {true, false}) {
        auto context = std::make_unique<Recorder>();
        auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
        future->then(context.get(), context->callback());
        future.reset();
        UnseenHandOver handOver;
        std::thread producer([&handOver, promise = std::move(promise)]() mutable {
            promise->setValue("answer");
            promise.reset();
            // Run after the post, this erases the checker's record of it, so only the work's own
            // ordering can keep a report quiet.
            handOver.forgetThenHandOver();
        });
        // Spins on a relaxed flag, which gives no happens-before edge between the threads.
        handOver.await();
        if (contextLives) {
            QCoreApplication::processEvents();
            EXPECT_EQ(context->received, QString("answer"));
            EXPECT_EQ(context->destroyedWatchers(), 0);
        }
        // When contextLives is false, this frees the context with its calls still queued, so they
        // must be dropped.
        context.reset();
        producer.join();
    }
}

TEST(ZelFuture, NullContextDropsTheCallback)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    bool called = false;
    future->then(nullptr, [&](std::optional<QString>) { called = true; });
    promise->setValue("x");
    // If the null-context callback had been kept, this second continuation on a filled state would
    // end the process.
    future->then([](std::optional<QString>) {}); // no continuation was kept
    EXPECT_FALSE(called);
}

TEST(ZelFuture, DestroyingThePromiseWakesABlockedGetWithoutValue)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    // seen starts with a value, so an empty result proves that get woke and wrote to it.
    std::optional<QString> seen = QString("unchanged");
    std::thread waiter([&] { seen = future->get(); });
    // Whether or not get has begun to block, the end of the promise closes the state and get
    // returns no value.
    promise.reset();
    waiter.join();
    EXPECT_FALSE(seen.has_value());
}

TEST(ZelFuture, GetTwiceThenTake)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    promise->setValue("v");
    // get leaves the value in place, so it can be read again, and take then moves it out; any use
    // after that ends the process.
    EXPECT_EQ(future->get(), QString("v"));
    EXPECT_EQ(future->get(), QString("v"));
    EXPECT_EQ(future->take(), QString("v"));
}

TEST(ZelFuture, WaitForReportsReadiness)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    // With a zero or negative timeout, waitFor returns at once without waiting.
    EXPECT_FALSE(future->waitFor(0ms));
    EXPECT_FALSE(future->waitFor(-5ms));
    EXPECT_FALSE(future->isReady());

    std::thread producer([&] { promise->setValue("v"); });
    // A timeout near the clock's end must not overflow into the past.
    EXPECT_TRUE(future->waitFor(std::chrono::milliseconds::max()));
    producer.join();
    EXPECT_TRUE(future->waitFor(0ms));
    EXPECT_TRUE(future->isReady());
}

TEST(ZelFuture, CancelDoesNotCompleteTheState)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    std::optional<QString> seen;
    // The continuation is registered before cancel, and the test expects it to survive cancel.
    future->then([&](std::optional<QString> value) { seen = value; });
    future->cancel();
    EXPECT_FALSE(future->isReady());

    // cancel left the state open, so this value still reaches the continuation.
    promise->setValue("still delivered");
    EXPECT_EQ(seen, QString("still delivered"));
}

TEST(ZelFuture, MovedPromiseKeepsTheStateOpen)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    // Moving the promise hands the state to moved; only the moved-from shell is destroyed below.
    zel_future::Promise<QString> moved = std::move(*promise);
    promise.reset(); // the moved-from promise must not abandon the state
    EXPECT_FALSE(future->isReady());
    moved.setValue("v");
    EXPECT_EQ(future->get(), QString("v"));
}

} // namespace

#include "zel_future_test.moc"
