#include "download_fixture.h"
#include "loopback_server.h"
#include "scripted_authenticator.h"

#include "repocomm/package_downloader.h"

#include <QBuffer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {

using repocomm::DownloadOperation;
using repocomm::Error;
using repocomm::PackageDownloader;
using repocomm::error::ErrorCode;
using repocomm::status::OperationStatus;

const Error notReady(ErrorCode::OperationNotReady, "getResult called while operation in process");
constexpr quint64 unknownTotal = 18446744073709551615ULL;

class PackageDownloaderTest : public ::testing::Test {
protected:
    ScriptedAuthenticator authenticator;
    PackageDownloader downloader{&authenticator};
    LoopbackServer server;
    DestinationFile destination;
};

TEST_F(PackageDownloaderTest, ReportsProgressThenTheEnd)
{
    const QByteArray body = patternBytes(400000);
    server.serveBytes("/pkg.zentor", body);
    const std::unique_ptr<DownloadOperation> operation =
        downloader.download(server.url("/pkg.zentor"), &destination.file());
    QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
    QSignalSpy progressSpy(operation.get(), &DownloadOperation::progressChanged);
    QSignalSpy statusSpy(operation.get(), &DownloadOperation::statusChagned);
    EXPECT_EQ(operation->getStatus(), OperationStatus::InProcess);
    EXPECT_EQ(operation->getResult(), notReady);

    ASSERT_TRUE(finishedSpy.wait(eventTimeoutMs));
    EXPECT_EQ(operation->getResult(), std::nullopt);
    EXPECT_EQ(operation->getStatus(), OperationStatus::Finished);
    EXPECT_EQ(statusSpy.count(), 1);
    EXPECT_FALSE(destination.file().isOpen());
    EXPECT_EQ(destination.contents(), body);
    ASSERT_FALSE(progressSpy.isEmpty());
    quint64 previous = 0;
    for (const QList<QVariant>& progress : progressSpy) {
        EXPECT_GE(progress.at(0).toULongLong(), previous);
        EXPECT_EQ(progress.at(1).toULongLong(), quint64(body.size()));
        previous = progress.at(0).toULongLong();
    }
    EXPECT_EQ(previous, quint64(body.size()));

    // Nothing is left to stop.
    EXPECT_EQ(operation->abort(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(operation->getResult(), std::nullopt);
    EXPECT_EQ(finishedSpy.count(), 1);
}

// The network layer reports progress at most every few milliseconds, so the
// body trickles in long enough for reports before the end.
TEST_F(PackageDownloaderTest, AnUnannouncedLengthArrivesAsTheLargestTotal)
{
    const QByteArray body = patternBytes(20000);
    server.script("/pkg.zentor", {HttpResponse::trickled(body, 1000, 25, true)});
    const std::unique_ptr<DownloadOperation> operation =
        downloader.download(server.url("/pkg.zentor"), &destination.file());
    QSignalSpy progressSpy(operation.get(), &DownloadOperation::progressChanged);
    QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
    ASSERT_TRUE(finishedSpy.wait(eventTimeoutMs));
    EXPECT_EQ(operation->getResult(), std::nullopt);
    EXPECT_EQ(destination.contents(), body);
    ASSERT_GE(progressSpy.size(), 2);
    EXPECT_EQ(progressSpy.constFirst().at(1).toULongLong(), unknownTotal);
}

TEST_F(PackageDownloaderTest, AbortEndsTheRunningDownloadAsCancelled)
{
    server.script("/pkg.zentor", {HttpResponse::stalled(patternBytes(5000), 3000)});
    QSignalSpy requestSpy(&server, &LoopbackServer::requestReceived);
    const std::unique_ptr<DownloadOperation> operation =
        downloader.download(server.url("/pkg.zentor"), &destination.file());
    QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
    ASSERT_TRUE(requestSpy.wait(eventTimeoutMs));
    EXPECT_EQ(operation->abort(), std::nullopt);
    EXPECT_EQ(operation->getResult(), notReady);
    ASSERT_TRUE(finishedSpy.wait(eventTimeoutMs));
    EXPECT_EQ(operation->getResult(), Error(ErrorCode::OperationCancelled, "Abort requested"));
    EXPECT_EQ(operation->getStatus(), OperationStatus::Cancelled);
}

TEST_F(PackageDownloaderTest, ADownloadThatCannotStartIsFinishedAtOnce)
{
    QBuffer closed;
    const std::unique_ptr<DownloadOperation> operation = downloader.download(server.url("/pkg.zentor"), &closed);
    EXPECT_EQ(operation->getStatus(), OperationStatus::Finished);
    QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
    ASSERT_TRUE(finishedSpy.wait(eventTimeoutMs));
    EXPECT_EQ(operation->getResult(), Error(ErrorCode::DownloadError, "Download in invalid file"));
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedSpy.count(), 1);
}

TEST_F(PackageDownloaderTest, HandlesWithoutStateReportMisuse)
{
    DownloadOperation operation(nullptr);
    EXPECT_EQ(operation.getResult(), Error(ErrorCode::InvalidOperation, "getResult called on invalid operation"));
    EXPECT_EQ(operation.abort(), Error(ErrorCode::InvalidOperation, "abort called on invalid operation"));
    EXPECT_EQ(operation.getStatus(), OperationStatus::Cancelled);
}

TEST(PackageDownloader, DestroyedWhileDownloadingLeavesTheHandleUnfinished)
{
    LoopbackServer server;
    server.script("/pkg.zentor", {HttpResponse::stalled(patternBytes(5000), 100)});
    QSignalSpy requestSpy(&server, &LoopbackServer::requestReceived);
    DestinationFile destination;
    auto downloader = std::make_unique<PackageDownloader>(nullptr);
    const std::unique_ptr<DownloadOperation> operation =
        downloader->download(server.url("/pkg.zentor"), &destination.file());
    QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
    ASSERT_TRUE(requestSpy.wait(eventTimeoutMs));
    downloader.reset();
    EXPECT_EQ(operation->abort(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(finishedSpy.isEmpty());
    EXPECT_EQ(operation->getStatus(), OperationStatus::InProcess);
}

} // namespace
} // namespace zentor::test
