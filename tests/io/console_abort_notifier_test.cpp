/*
 * Checks that the process-wide console abort notifier turns the first SIGINT, even one raised on
 * another thread, into exactly one abortRequested signal emitted on the main thread. It also
 * checks that enabling twice subscribes once and that a later interrupt only logs a warning. The
 * death tests run in child processes and show that SIGINT with no subscription, or a second SIGINT
 * after subscribing, kills the process with that signal.
 */
#include "io/console_abort_notifier.h"
#include "message_capture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using zentor::util::ConsoleAbortNotifier;
using zentor::util::consoleAbortNotifier;

TEST(ConsoleAbortNotifier, FirstInterruptBecomesOneSignalOnTheMainThread)
{
    MessageCapture log;
    ConsoleAbortNotifier* notifier = consoleAbortNotifier();
    QThread* emittedOn = nullptr;
    // The direct connection runs the lambda on whichever thread emits, so emittedOn records the
    // emitting thread, and comparing it with the test thread shows the signal was handed over to
    // the main thread.
    QObject::connect(notifier, &ConsoleAbortNotifier::abortRequested, notifier,
                     [&] { emittedOn = QThread::currentThread(); }, Qt::DirectConnection);
    QSignalSpy spy(notifier, &ConsoleAbortNotifier::abortRequested);

    notifier->setEnabled(true);
    notifier->setEnabled(true);
    // Enabling while already enabled must not subscribe again, so the subscription message appears
    // once.
    EXPECT_EQ(log.texts().count("Subscribed to abort signal."), 1);

    // Raised from another thread, as a console delivers it.
    std::thread([] { ::raise(SIGINT); }).join();
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(emittedOn, QThread::currentThread());

    // Enabled again after the first interrupt: a later one only warns.
    notifier->setEnabled(false);
    notifier->setEnabled(true);
    ::raise(SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QtWarningMsg, "Abort signal was already notified."); }, 5000));
    EXPECT_EQ(log.texts().count("Abort signal was already notified."), 1);
    EXPECT_EQ(spy.count(), 1);
    notifier->setEnabled(false);
}

TEST(ConsoleAbortNotifierDeathTest, InterruptWithoutSubscriptionEndsTheProcess)
{
    EXPECT_EXIT(::raise(SIGINT), testing::KilledBySignal(SIGINT), "");
}

TEST(ConsoleAbortNotifierDeathTest, SecondInterruptEndsTheProcess)
{
    EXPECT_EXIT(
        {
            consoleAbortNotifier()->setEnabled(true);
            ::raise(SIGINT);
            ::raise(SIGINT);
        },
        testing::KilledBySignal(SIGINT), "");
}

} // namespace
