/*
 * Tests the shared state objects that a download or a metadata fetch reports into: the first final
 * error or result ends the state, later reports change nothing and announce nothing, and signals
 * come in a fixed order. SignalLog turns each signal into a text entry under a mutex, so a test
 * can drive the state from one or several threads and then compare the whole sequence. The
 * download tests cover how error codes map to final statuses, abort announcements, receivers
 * calling back during finished, and racing final reports. The metadata tests check that whichever
 * outcome comes first stays, and what getResult gives when none came.
 */
#include "repocomm/shared_download_state.h"
#include "repocomm/shared_get_metadata_state.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <functional>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

namespace zentor::test {
namespace {

using repocomm::Error;
using repocomm::RepositoryMetadata;
using repocomm::RepositoryPackage;
using repocomm::SharedDownloadState;
using repocomm::SharedGetMetadataState;
using repocomm::SharedOperationState;
using repocomm::error::ErrorCode;
using repocomm::status::OperationStatus;

// Records the state's signals in order, from whatever thread emits them.
class SignalLog {
public:
    // Direct connections run each lambda on the emitting thread, so entries land in emission order
    // even when other threads report; the state is also the context object, so the connections end
    // with it.
    explicit SignalLog(SharedOperationState& state)
    {
        QObject::connect(&state, &SharedOperationState::finished, &state, [this] { add("finished"); }, Qt::DirectConnection);
        QObject::connect(&state, &SharedOperationState::statusChagned, &state, [this] { add("status"); },
                         Qt::DirectConnection);
        QObject::connect(&state, &SharedOperationState::abortRequested, &state, [this] { add("abort"); },
                         Qt::DirectConnection);
        QObject::connect(
            &state, &SharedOperationState::progressChanged, &state,
            [this](quint64 current, quint64 max) { add(QStringLiteral("progress %1/%2").arg(current).arg(max)); },
            Qt::DirectConnection);
    }

    // Returns the entries since the previous take and clears them, so each check sees only the
    // signals of the steps just before it.
    QStringList take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(entries, {});
    }

private:
    // Locked because several reporting threads may emit at once.
    void add(const QString& entry)
    {
        std::lock_guard lock(mutex);
        entries.append(entry);
    }

    std::mutex mutex;
    QStringList entries;
};

// Maps each code to its final status: OperationCancelled ends as Cancelled, the other codes end as
// Finished.
TEST(SharedDownloadState, AnErrorEndsTheStateOnceWithItsOutcome)
{
    struct Case {
        ErrorCode code;
        OperationStatus expected;
    };
    const Case cases[] = {
        {.code = ErrorCode::OperationCancelled, .expected = OperationStatus::Cancelled},
        {.code = ErrorCode::DownloadError, .expected = OperationStatus::Finished},
        {.code = ErrorCode::InvalidCredentials, .expected = OperationStatus::Finished},
    };
    for (const Case& testCase : cases) {
        // Labels a failing iteration with the case's code as an integer.
        SCOPED_TRACE(static_cast<int>(testCase.code));
        SharedDownloadState state;
        SignalLog log(state);
        state.setStatus(OperationStatus::InProcess);
        // Leaving Scheduled for InProcess announces one status change and no finished.
        EXPECT_EQ(log.take(), QStringList{"status"});

        state.setError(Error(testCase.code, "first"));
        // The first error both stores the outcome and ends the state, announcing the status change
        // before finished.
        EXPECT_EQ(log.take(), (QStringList{"status", "finished"}));
        EXPECT_EQ(state.getStatus(), testCase.expected);

        // Nothing changes a final state, and nothing is announced.
        state.setError(Error(ErrorCode::FormatError, "second"));
        state.setStatus(OperationStatus::InProcess);
        state.setProgress(5, 10);
        EXPECT_EQ(log.take(), QStringList{});
        // The stored error keeps the first code and the message "first", not the later
        // FormatError.
        EXPECT_EQ(state.getError(), Error(testCase.code, "first"));
        EXPECT_EQ(state.getStatus(), testCase.expected);
    }
}

// Without any error, Finished still announces status then finished and leaves getError empty.
TEST(SharedDownloadState, ProgressAndAbortAreAnnounced)
{
    SharedDownloadState state;
    SignalLog log(state);
    // A new state starts Scheduled, before any report.
    EXPECT_EQ(state.getStatus(), OperationStatus::Scheduled);
    // Uses the largest 64-bit unsigned value as the maximum, so the log shows whether progress
    // passes the full quint64 range through unchanged.
    state.setProgress(3, 18446744073709551615ULL);
    EXPECT_FALSE(state.isAbortRequested());
    state.requestAbort();
    EXPECT_TRUE(state.isAbortRequested());
    state.setStatus(OperationStatus::Finished);
    EXPECT_EQ(state.getError(), std::nullopt);
    // The abort flag is independent of the status and is announced after the end too.
    state.requestAbort();
    // Abort appears twice, once before and once after the end, and the progress entry carries both
    // values as given.
    EXPECT_EQ(log.take(), (QStringList{"progress 3/18446744073709551615", "abort", "status", "finished", "abort"}));
}

// Uses the default connection on the same thread, so the receiver runs inside setError.
TEST(SharedDownloadState, ReceiversMayCallTheStateWhileItAnnounces)
{
    SharedDownloadState state;
    std::optional<Error> seenAtFinish;
    QObject::connect(&state, &SharedOperationState::finished, &state, [&] {
        // The outcome is already stored when finished fires, and the call back into the state must
        // return rather than block.
        seenAtFinish = state.getError();
        state.setError(Error("from a receiver"));
    });
    state.setError(Error("outcome"));
    EXPECT_EQ(seenAtFinish, Error("outcome"));
    // The receiver's own setError came after the end and was ignored.
    EXPECT_EQ(state.getError(), Error("outcome"));
}

// Final reports racing from several threads: exactly one is stored and
// announced, and the stored one is the announced one.
TEST(SharedDownloadState, TheFirstOfConcurrentFinalReportsWins)
{
    // Repeats the race 200 times so the threads interleave differently from round to round.
    constexpr int reporters = 4;
    for (int round = 0; round < 200; ++round) {
        SharedDownloadState state;
        std::atomic<int> finishedCount = 0;
        QObject::connect(&state, &SharedOperationState::finished, &state, [&] { ++finishedCount; }, Qt::DirectConnection);
        // Holds all four threads until every one has arrived, so their setError calls overlap.
        std::barrier start(reporters);
        std::vector<std::thread> threads;
        for (int reporter = 0; reporter < reporters; ++reporter) {
            threads.emplace_back([&, reporter] {
                start.arrive_and_wait();
                // Odd reporters cancel and even ones fail with DownloadError; the message carries
                // the reporter's number so the stored error can be traced to its sender.
                if (reporter % 2)
                    state.setError(Error(ErrorCode::OperationCancelled, QString::number(reporter)));
                else
                    state.setError(Error(ErrorCode::DownloadError, QString::number(reporter)));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Exactly one finished, however many reports raced.
        ASSERT_EQ(finishedCount, 1);
        const std::optional<Error> error = state.getError();
        ASSERT_TRUE(error);
        // For example, message "3" is odd, so the code must be OperationCancelled and the status
        // Cancelled; "2" must give DownloadError and Finished, which shows the status came from
        // the same report as the stored error.
        const bool cancelled = error->message.toInt() % 2 == 1;
        EXPECT_EQ(error->code, cancelled ? ErrorCode::OperationCancelled : ErrorCode::DownloadError);
        EXPECT_EQ(state.getStatus(), cancelled ? OperationStatus::Cancelled : OperationStatus::Finished);
    }
}

TEST(SharedGetMetadataState, TheFirstOutcomeStays)
{
    RepositoryMetadata metadata;
    metadata.packages = {RepositoryPackage{}, RepositoryPackage{}};
    // Two packages and a push entry give the stored result content to compare against.
    metadata.push = repocomm::PushInfo{0, {}};
    struct Case {
        const char* name;
        std::function<void(SharedGetMetadataState&)> report;
        std::expected<RepositoryMetadata, Error> expected;
        OperationStatus status;
    };
    const Case cases[] = {
        {.name = "result, then error",
         .report =
             [&](SharedGetMetadataState& state) {
                 // The result ends the state as Finished, so the later error is dropped.
                 state.setResult(metadata);
                 state.setError(Error("late"));
             },
         .expected = metadata,
         .status = OperationStatus::Finished},
        {.name = "error, then result",
         .report =
             [&](SharedGetMetadataState& state) {
                 // A cancellation first ends the state as Cancelled, and the result that follows
                 // is dropped.
                 state.setError(Error(ErrorCode::OperationCancelled, "Abort requested"));
                 state.setResult(metadata);
             },
         .expected = std::unexpected(Error(ErrorCode::OperationCancelled, "Abort requested")),
         .status = OperationStatus::Cancelled},
        {.name = "finished without either",
         .report = [](SharedGetMetadataState& state) { state.setStatus(OperationStatus::Finished); },
         .expected = std::unexpected(Error(ErrorCode::DownloadError, "")), .status = OperationStatus::Finished},
        {.name = "not finished", .report = [](SharedGetMetadataState&) {},
         .expected = std::unexpected(Error(ErrorCode::DownloadError, "")), .status = OperationStatus::Scheduled},
    };
    // Without a stored result or error, whether or not the status is final, getResult gives
    // DownloadError with an empty message.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SharedGetMetadataState state;
        SignalLog log(state);
        testCase.report(state);
        EXPECT_EQ(state.getResult(), testCase.expected);
        EXPECT_EQ(state.getStatus(), testCase.status);
        // At most one finished in every order; the unfinished case announces none.
        EXPECT_LE(log.take().count("finished"), 1);
    }
}

} // namespace
} // namespace zentor::test
