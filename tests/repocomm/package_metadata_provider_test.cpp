#include "download_fixture.h"
#include "loopback_server.h"
#include "metadata_fixture.h"
#include "scripted_authenticator.h"

#include "repocomm/package_metadata_provider.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <sched.h>
#include <vector>

namespace zentor::test {
namespace {

using repocomm::Error;
using repocomm::GetMetadataOperation;
using repocomm::PackageMetadataProvider;
using repocomm::RepositoryMetadata;
using repocomm::error::ErrorCode;
using repocomm::status::OperationStatus;

const QByteArray jsonDocument = R"({"packages": [{"name": "tool", "filename": "tool.zentor"}],
                                    "push": {"priority": 3, "packages": ["tool"]}})";

struct Fetched {
    std::expected<RepositoryMetadata, Error> result;
    QList<quint64> progress;
    OperationStatus status;
};

class PackageMetadataProviderTest : public ::testing::Test {
protected:
    Fetched fetch(const QString& path, std::function<void(GetMetadataOperation&)> whenStarted = {},
                  int timeoutMs = eventTimeoutMs)
    {
        const std::unique_ptr<GetMetadataOperation> operation = provider.getMetadata(server.url(path));
        QSignalSpy finishedSpy(operation.get(), &GetMetadataOperation::finished);
        QList<quint64> progress;
        QObject::connect(operation.get(), &GetMetadataOperation::progressChanged,
                         [&](quint64 current, quint64 max) {
                             EXPECT_EQ(max, 100u);
                             progress.append(current);
                         });
        EXPECT_FALSE(operation->isFinished());
        EXPECT_EQ(operation->getResult(),
                  std::unexpected(Error(ErrorCode::OperationNotReady, "getResult called while operation in process")));
        if (whenStarted)
            whenStarted(*operation);
        EXPECT_TRUE(finishedSpy.wait(timeoutMs));
        EXPECT_TRUE(operation->isFinished());
        return {operation->getResult(), progress, operation->getStatus()};
    }

    ScriptedAuthenticator authenticator;
    PackageMetadataProvider provider{&authenticator, repocomm::ListScope()};
    LoopbackServer server;
};

bool isNonDecreasing(const QList<quint64>& values)
{
    return std::is_sorted(values.cbegin(), values.cend());
}

TEST_F(PackageMetadataProviderTest, ReadsJsonMetadataBelowTheRepository)
{
    server.serveBytes("/repo/zentor-metadata.json", jsonDocument);
    const Fetched fetched = fetch("/repo/zentor-metadata.json");
    ASSERT_TRUE(fetched.result) << fetched.result.error().message.toStdString();
    ASSERT_EQ(fetched.result->packages.size(), 1);
    EXPECT_EQ(packagesOf(fetched.result->packages).value(0).url, server.url("/repo/tool.zentor"));
    EXPECT_EQ(fetched.result->push, (repocomm::PushInfo{3, {"tool"}}));
    EXPECT_EQ(fetched.status, OperationStatus::Finished);
    EXPECT_TRUE(fetched.progress.contains(60));
    EXPECT_EQ(fetched.progress.last(), 100u);
    EXPECT_TRUE(isNonDecreasing(fetched.progress));
}

TEST_F(PackageMetadataProviderTest, ReadsMetaDbAndKeepsTheQueryInPackageUrls)
{
    server.serveBytes("/repo/meta.db",
                      sqliteDatabase(metaDbTables() + QStringList{"INSERT INTO PackageMetaData (id, name) VALUES (1, 'tool')"}));
    const Fetched fetched = fetch("/repo/meta.db?token=abc");
    ASSERT_TRUE(fetched.result) << fetched.result.error().message.toStdString();
    ASSERT_EQ(fetched.result->packages.size(), 1);
    EXPECT_EQ(packagesOf(fetched.result->packages).value(0).url, server.url("/repo/tool.zentor?token=abc"));
    EXPECT_EQ(server.requests().value(0).query, "token=abc");
    EXPECT_EQ(fetched.progress.mid(fetched.progress.lastIndexOf(60)), (QList<quint64>{60, 68, 76, 84, 92, 100}));
}

TEST_F(PackageMetadataProviderTest, FailuresReachTheHandle)
{
    struct Case {
        const char* path;
        HttpResponse response;
        Error expected;
    };
    const Error unknownFormat(ErrorCode::FormatError, "Unknown metadata format");
    const Case cases[] = {
        {.path = "/repo/Meta.db", .response = HttpResponse::ok("x"), .expected = unknownFormat},
        {.path = "/repo/ZENTOR-METADATA.JSON", .response = HttpResponse::ok("{}"), .expected = unknownFormat},
        {.path = "/repo/packages.txt", .response = HttpResponse::withStatus(404), .expected = unknownFormat},
        {.path = "/repo/zentor-metadata.json", .response = HttpResponse::ok("{\"packages\": ["),
         .expected = Error(ErrorCode::FormatError, "")},
        {.path = "/repo/zentor-metadata.json", .response = HttpResponse::withStatus(404),
         .expected = Error(ErrorCode::DownloadError, "")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        server.script(testCase.path, {testCase.response});
        const Fetched fetched = fetch(testCase.path);
        ASSERT_FALSE(fetched.result);
        EXPECT_EQ(fetched.result.error().code, testCase.expected.code);
        if (!testCase.expected.message.isEmpty()) {
            EXPECT_EQ(fetched.result.error().message, testCase.expected.message);
        }
        EXPECT_EQ(fetched.status, OperationStatus::Finished);
    }
}

// A repository cannot fill the disk with its list: one announced beyond
// 1 GiB fails before a byte is saved, one without end once it passes 1 GiB.
// A gibibyte through the loopback takes seconds in a sanitizer build on a busy
// machine: the wait only guards against a download that never ends.
TEST_F(PackageMetadataProviderTest, AListBeyondOneGibibyteFails)
{
    constexpr int gibibyteTimeoutMs = 120000;
    HttpResponse announced = HttpResponse::endless("{\"packages\": [");
    announced.withHeader("Content-Length", QByteArray::number(PackageMetadataProvider::maximumMetadataBytes + 1));
    for (const HttpResponse& response : {announced, HttpResponse::endless("{\"packages\": [")}) {
        server.script("/repo/zentor-metadata.json", {response});
        const Fetched fetched = fetch("/repo/zentor-metadata.json", {}, gibibyteTimeoutMs);
        ASSERT_FALSE(fetched.result);
        EXPECT_EQ(fetched.result.error(),
                  Error(ErrorCode::DownloadError, server.url("/repo/zentor-metadata.json").toString()
                                                      + " is larger than 1073741824 bytes"));
    }
}

// The list's URL is named as it was requested: an escape in it ("%2F") is
// not a place of the message to fill.
TEST_F(PackageMetadataProviderTest, AListAnnouncedTooLargeIsNamedByItsUrlAsItStands)
{
    HttpResponse announced = HttpResponse::ok("{}");
    announced.withHeader("Content-Length", QByteArray::number(PackageMetadataProvider::maximumMetadataBytes + 1));
    // The loopback server routes by the decoded path.
    server.script("/re/po/zentor-metadata.json", {announced});
    const Fetched fetched = fetch("/re%2Fpo/zentor-metadata.json");
    ASSERT_FALSE(fetched.result);
    EXPECT_EQ(fetched.result.error().message,
              server.url("/re%2Fpo/zentor-metadata.json").toString() + " is larger than 1073741824 bytes");
    EXPECT_TRUE(fetched.result.error().message.contains("/re%2Fpo/")) << fetched.result.error().message.toStdString();
}

// 500 bytes of 1000 are 30 of 100; the slow body lets the network layer
// report progress before the end.
TEST_F(PackageMetadataProviderTest, TheDownloadFillsSixtyOfAHundred)
{
    QByteArray document = jsonDocument;
    document.append(QByteArray(1000 - document.size(), ' '));
    server.script("/repo/zentor-metadata.json", {HttpResponse::trickled(document, 500, 150)});
    const Fetched fetched = fetch("/repo/zentor-metadata.json");
    ASSERT_TRUE(fetched.result);
    EXPECT_TRUE(fetched.progress.contains(30))
        << ::testing::PrintToString(std::vector<quint64>(fetched.progress.cbegin(), fetched.progress.cend()));
    EXPECT_EQ(fetched.progress.mid(fetched.progress.lastIndexOf(60)), (QList<quint64>{60, 100}));
}

TEST_F(PackageMetadataProviderTest, AnAbortStopsTheDownload)
{
    server.script("/repo/zentor-metadata.json", {HttpResponse::stalled(jsonDocument, 10)});
    QSignalSpy requestSpy(&server, &LoopbackServer::requestReceived);
    const Fetched fetched = fetch("/repo/zentor-metadata.json", [&](GetMetadataOperation& operation) {
        ASSERT_TRUE(requestSpy.wait(eventTimeoutMs));
        EXPECT_EQ(operation.abort(), std::nullopt);
    });
    EXPECT_EQ(fetched.result, std::unexpected(Error(ErrorCode::OperationCancelled, "Abort requested")));
    EXPECT_EQ(fetched.status, OperationStatus::Cancelled);
}

TEST_F(PackageMetadataProviderTest, AnAbortAfterTheEndChangesNothing)
{
    server.serveBytes("/repo/zentor-metadata.json", jsonDocument);
    const std::unique_ptr<GetMetadataOperation> operation =
        provider.getMetadata(server.url("/repo/zentor-metadata.json"));
    QSignalSpy finishedSpy(operation.get(), &GetMetadataOperation::finished);
    ASSERT_TRUE(finishedSpy.wait(eventTimeoutMs));
    EXPECT_EQ(operation->abort(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(operation->getResult());
    EXPECT_EQ(operation->getStatus(), OperationStatus::Finished);
    EXPECT_EQ(finishedSpy.count(), 1);
}

TEST_F(PackageMetadataProviderTest, SeveralRequestsRunAtOnce)
{
    server.serveBytes("/a/zentor-metadata.json", R"({"packages": [{"name": "a"}]})");
    server.serveBytes("/b/meta.db",
                      sqliteDatabase(metaDbTables() + QStringList{"INSERT INTO PackageMetaData (id, name) VALUES (1, 'b')"}));
    const auto first = provider.getMetadata(server.url("/a/zentor-metadata.json"));
    const auto second = provider.getMetadata(server.url("/b/meta.db"));
    QSignalSpy firstSpy(first.get(), &GetMetadataOperation::finished);
    QSignalSpy secondSpy(second.get(), &GetMetadataOperation::finished);
    ASSERT_TRUE(firstSpy.count() == 1 || firstSpy.wait(eventTimeoutMs));
    ASSERT_TRUE(secondSpy.count() == 1 || secondSpy.wait(eventTimeoutMs));
    ASSERT_TRUE(first->getResult());
    ASSERT_TRUE(second->getResult());
    EXPECT_EQ(packagesOf(first->getResult()->packages).value(0).name, "a");
    EXPECT_EQ(packagesOf(second->getResult()->packages).value(0).name, "b");
}

// Keeps the calling thread, and every thread it starts from now on, on the one
// processor it runs on, until the end of the scope: the threads then take
// turns, and one is often held up at any point of its work while another runs.
class OneProcessor {
public:
    OneProcessor()
    {
        if (sched_getaffinity(0, sizeof before, &before) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        held = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor()
    {
        if (held)
            sched_setaffinity(0, sizeof before, &before);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

    bool isHeld() const { return held; }

private:
    cpu_set_t before{};
    bool held = false;
};

// Each reader lets go of its request's state right after announcing the end,
// while the caller drops each handle the moment its end arrives. On one
// processor, with the caller spinning on its events instead of sleeping until
// the next, a reader's thread is now and then held up between the two and the
// handle goes first. Two lists at a time, one of each format; 300 rounds let a
// thread checker see a reader's thread that ends the state in nearly every
// single run.
TEST_F(PackageMetadataProviderTest, AHandleDroppedAtTheEndRacesNoReader)
{
    constexpr int rounds = 300;
    // A busy machine can keep a process on one processor waiting long: the
    // bound only guards against a list that never ends.
    constexpr int roundTimeoutMs = 120000;
    server.serveBytes("/repo/zentor-metadata.json", jsonDocument);
    server.serveBytes("/repo/meta.db",
                      sqliteDatabase(metaDbTables() + QStringList{"INSERT INTO PackageMetaData (id, name) VALUES (1, 'tool')"}));
    const QUrl lists[] = {server.url("/repo/zentor-metadata.json"), server.url("/repo/meta.db")};
    // What the first request of a process sets up is done before the turns begin.
    for (const QUrl& list : lists)
        ASSERT_TRUE(fetch(list.path()).result);
    const OneProcessor oneProcessor;
    ASSERT_TRUE(oneProcessor.isHeld());
    for (int round = 0; round < rounds; ++round) {
        // A provider per round joins its readers' threads at the round's end
        // rather than keeping hundreds of ended ones to the end of the test.
        PackageMetadataProvider roundProvider{&authenticator, repocomm::ListScope()};
        std::vector<std::unique_ptr<GetMetadataOperation>> operations;
        for (const QUrl& list : lists)
            operations.push_back(roundProvider.getMetadata(list));
        const QDeadlineTimer deadline(roundTimeoutMs);
        while (!operations.empty()) {
            ASSERT_FALSE(deadline.hasExpired()) << "round " << round << ": " << operations.size() << " never ended";
            QCoreApplication::processEvents();
            const auto ended = std::partition(operations.begin(), operations.end(),
                                              [](const auto& operation) { return !operation->isFinished(); });
            for (auto operation = ended; operation != operations.end(); ++operation) {
                ASSERT_TRUE((*operation)->getResult()) << (*operation)->getResult().error().message.toStdString();
            }
            operations.erase(ended, operations.end());
        }
    }
}

TEST(GetMetadataOperation, WithoutStateReportsMisuse)
{
    GetMetadataOperation operation(nullptr);
    EXPECT_EQ(operation.getResult(),
              std::unexpected(Error(ErrorCode::InvalidOperation, "getResult called on invalid operation")));
    EXPECT_EQ(operation.abort(), Error(ErrorCode::InvalidOperation, "abort called on invalid operation"));
    EXPECT_EQ(operation.getStatus(), OperationStatus::Cancelled);
}

} // namespace
} // namespace zentor::test
