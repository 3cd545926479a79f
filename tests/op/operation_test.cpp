#include "fake_input_output.h"
#include "message_capture.h"
#include "op/history_operation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zentor::op {
namespace {

// An operation that cannot stop says so in the log and carries on to its own end.
TEST(Operation, AbortIsOnlyLoggedUnlessTheOperationCanStop)
{
    const auto io = std::make_shared<test::FakeInputOutput>();
    HistoryOperation operation(QString(), nullptr, io, false);
    QSignalSpy finished(&operation, &Operation::finished);
    const MessageCapture messages;

    operation.abort();
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Operation abort is not supported."));
    EXPECT_EQ(messages.messages().front().category, "zentor.operation.setup");
    EXPECT_TRUE(io->calls().isEmpty());
    EXPECT_TRUE(finished.isEmpty());

    operation.exec();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.front().front().toBool());
}

} // namespace
} // namespace zentor::op
