#include "fake_input_output.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using zentor::test::FakeInputOutput;

TEST(FakeInputOutput, RecordsCallsAndAnswersFromTheScript)
{
    FakeInputOutput io;
    io.queueAnswer("anna");
    io.queueNoAnswer();
    io.printProgress(40);
    io.printTable({{"k", "v"}}, QString());
    const auto user = io.askUsername("realm");
    const auto password = io.askPassword("anna", "realm");
    // The script queue is empty by now, so this question gets no value, just like the queued
    // no-answer.
    const auto unscripted = io.askLockedFilesChoice({"[1] a.exe"}, true);

    EXPECT_EQ(user->get(), QString("anna"));
    EXPECT_FALSE(password->get().has_value());
    EXPECT_FALSE(unscripted->get().has_value());
    // Arguments are recorded as strings: a null title as <null>, a table row as k=v, and the bool
    // of askLockedFilesChoice before the process names.
    EXPECT_EQ(io.calls(), (QVector<FakeInputOutput::Call>{
                              {"printProgress", {"40"}},
                              {"printTable", {"<null>", "k=v"}},
                              {"askUsername", {"realm"}},
                              {"askPassword", {"anna", "realm"}},
                              {"askLockedFilesChoice", {"true", "[1] a.exe"}},
                          }));
}

TEST(FakeInputOutput, DeferredQuestionStaysOpenUntilAnswered)
{
    FakeInputOutput io;
    // A deferred entry leaves the question open, so its continuation runs only when
    // answerOpenQuestion supplies the value.
    io.queueDeferredAnswer();
    std::optional<QString> seen;
    io.askLockedFilesChoice({}, false)->then([&](std::optional<QString> answer) { seen = answer; });
    EXPECT_EQ(io.openQuestionCount(), 1);
    EXPECT_FALSE(seen);
    io.answerOpenQuestion(QString("r"));
    EXPECT_EQ(seen, QString("r"));
    EXPECT_EQ(io.openQuestionCount(), 0);
}

TEST(FakeInputOutput, AbortOnlyWhileSubscribed)
{
    FakeInputOutput io;
    QSignalSpy spy(&io, &FakeInputOutput::abortRequested);
    // requestAbort returns whether it emitted, and the spy sees just the one signal from the
    // subscribed call.
    EXPECT_FALSE(io.requestAbort());
    io.subscribeAbort();
    EXPECT_TRUE(io.requestAbort());
    io.unsubscribeAbort();
    EXPECT_FALSE(io.requestAbort());
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
