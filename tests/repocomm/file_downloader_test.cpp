#include "download_fixture.h"
#include "loopback_server.h"
#include "scoped_environment.h"
#include "scripted_authenticator.h"

#include "repocomm/file_downloader.h"
#include "repocomm/local_folders.h"
#include "util/plain_url.h"
#include "util/url_paths.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QSslError>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zentor::test {
namespace {

using repocomm::DownloadId;
using repocomm::Error;
using repocomm::FileDownloader;
using repocomm::error::ErrorCode;

struct Downloaded {
    std::optional<FinishedDownload> finished;
    bool destinationClosedAtFinish = false;
};

// Runs one download to its end.
Downloaded downloadInto(FileDownloader& downloader, const QUrl& url, QIODevice& destination,
                        std::optional<FileDownloader::SizeLimit> limit = std::nullopt)
{
    Downloaded result;
    QSignalSpy spy(&downloader, &FileDownloader::finished);
    QObject::connect(&downloader, &FileDownloader::finished, &downloader,
                     [&] { result.destinationClosedAtFinish = !destination.isOpen(); });
    const std::expected<DownloadId, Error> id = downloader.download(url, &destination, limit);
    if (!id) {
        ADD_FAILURE() << "download refused: " << id.error().message.toStdString();
        return result;
    }
    result.finished = waitForFinished(spy);
    if (result.finished) {
        EXPECT_EQ(result.finished->id, *id);
    }
    return result;
}

class FileDownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoopbackServer::trustTestAuthority(); }

    ScriptedAuthenticator authenticator;
    DestinationFile destination;
};

struct BodyCase {
    const char* name;
    LoopbackServer::Security security;
    HttpResponse response;
    QByteArray expected;
};

TEST_F(FileDownloaderTest, SavesTheWholeBodyAndClosesTheDestinationBeforeFinished)
{
    const QByteArray body = patternBytes(300000);
    HttpResponse untilClose = HttpResponse::ok(body);
    untilClose.framing = HttpResponse::Framing::UntilClose;
    // The network layer inflates it, so fewer bytes come than were announced.
    const HttpResponse compressed =
        HttpResponse::ok(qCompress(body).mid(4)).withHeader("Content-Encoding", "deflate");
    // More than the downloader reads ahead and than the server keeps queued
    // while it streams a file, so both have to wait for the other in turn.
    const QByteArray large = patternBytes(6 * 1024 * 1024 + 17, 'q');
    const QTemporaryDir served;
    const QString largeFile = served.filePath(QStringLiteral("large.bin"));
    QFile writer(largeFile);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly) && writer.write(large) == large.size());
    writer.close();
    const BodyCase cases[] = {
        {.name = "with a length", .security = LoopbackServer::Security::Plain, .response = HttpResponse::ok(body),
         .expected = body},
        {.name = "chunked", .security = LoopbackServer::Security::Plain, .response = HttpResponse::chunked(body, 7000),
         .expected = body},
        {.name = "ended by closing", .security = LoopbackServer::Security::Plain, .response = untilClose,
         .expected = body},
        {.name = "compressed", .security = LoopbackServer::Security::Plain, .response = compressed, .expected = body},
        {.name = "over TLS", .security = LoopbackServer::Security::Tls, .response = HttpResponse::ok(body),
         .expected = body},
        {.name = "empty", .security = LoopbackServer::Security::Plain, .response = HttpResponse::ok({}),
         .expected = {}},
        {.name = "large, streamed from a file", .security = LoopbackServer::Security::Plain,
         .response = HttpResponse::file(largeFile), .expected = large},
        {.name = "large, streamed from a file over TLS", .security = LoopbackServer::Security::Tls,
         .response = HttpResponse::file(largeFile), .expected = large},
    };
    for (const BodyCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LoopbackServer server(testCase.security);
        server.script("/file", {testCase.response});
        DestinationFile target;
        FileDownloader downloader(nullptr, nullptr);
        const Downloaded result = downloadInto(downloader, server.url("/file"), target.file());
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.finished->error, std::nullopt);
        EXPECT_TRUE(result.destinationClosedAtFinish);
        EXPECT_EQ(target.contents(), testCase.expected);
    }
}

// A server cannot fill the disk: a body announced beyond the limit fails
// before a byte is saved, one that grows beyond it as soon as it does, and
// what was saved goes no further than the limit.
TEST_F(FileDownloaderTest, StopsABodyBeyondItsLimit)
{
    constexpr qint64 limit = 100000;
    const QByteArray fits = patternBytes(limit);
    const QByteArray beyond = patternBytes(limit + 1);
    HttpResponse beyondUntilClose = HttpResponse::ok(beyond);
    beyondUntilClose.framing = HttpResponse::Framing::UntilClose;
    const struct {
        const char* name;
        HttpResponse response;
        bool fails;
        qint64 savedAtMost;
    } cases[] = {
        {.name = "exactly the limit", .response = HttpResponse::ok(fits), .fails = false, .savedAtMost = limit},
        {.name = "announced beyond", .response = HttpResponse::ok(beyond), .fails = true, .savedAtMost = 0},
        {.name = "chunked beyond", .response = HttpResponse::chunked(beyond, 7000), .fails = true,
         .savedAtMost = limit},
        {.name = "until closed, beyond", .response = beyondUntilClose, .fails = true, .savedAtMost = limit},
        {.name = "without end", .response = HttpResponse::endless(fits), .fails = true, .savedAtMost = limit},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LoopbackServer server;
        server.script("/file", {each.response});
        DestinationFile target;
        FileDownloader downloader(&authenticator, nullptr);
        const Downloaded result = downloadInto(downloader, server.url("/file"), target.file(),
                                               FileDownloader::SizeLimit{.bytes = limit, .exceeded = "too large"});
        ASSERT_TRUE(result.finished);
        if (each.fails)
            EXPECT_EQ(result.finished->error, Error(QStringLiteral("too large")));
        else
            EXPECT_EQ(result.finished->error, std::nullopt);
        EXPECT_LE(target.contents().size(), each.savedAtMost);
        // Not retried as a dropped connection.
        EXPECT_EQ(server.requestCount("/file"), 1);
    }
}

// A file URL is read whole from below the folder that holds it, a piece at a
// time, within its limit; a file below no such folder is not read at all,
// and an abort ends the reading once.
TEST_F(FileDownloaderTest, ALocalFileIsReadFromBelowItsFolderAPieceAtATime)
{
    const QTemporaryDir served;
    const QByteArray large = patternBytes(6 * 1024 * 1024 + 17, 'q');
    for (const QString folder : {"repo", "elsewhere"}) {
        ASSERT_TRUE(QDir(served.path()).mkpath(folder));
        QFile writer(served.filePath(folder + "/large.bin"));
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly) && writer.write(large) == large.size());
    }
    const QUrl inRepository = QUrl::fromLocalFile(served.filePath("repo/large.bin"));
    const QUrl elsewhere = QUrl::fromLocalFile(served.filePath("elsewhere/large.bin"));
    repocomm::addLocalFolders({QUrl::fromLocalFile(served.filePath("repo/"))});
    const struct {
        const char* name;
        QUrl url;
        std::optional<FileDownloader::SizeLimit> limit;
        std::optional<Error> error;
        QByteArray saved;
    } cases[] = {
        {.name = "whole", .url = inRepository, .limit = {}, .error = std::nullopt, .saved = large},
        {.name = "beyond its limit", .url = inRepository,
         .limit = FileDownloader::SizeLimit{.bytes = large.size() - 1, .exceeded = "too large"},
         .error = Error("too large"), .saved = {}},
        {.name = "below no folder of the run", .url = elsewhere, .limit = {},
         .error = Error("Error transferring " + elsewhere.toString() + " - it lies in no file repository that "
                        "RepositoryUrl names; update reads the repositories' lists anew"),
         .saved = {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        DestinationFile target;
        FileDownloader downloader(&authenticator, nullptr);
        const Downloaded result = downloadInto(downloader, each.url, target.file(), each.limit);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.finished->error, each.error);
        EXPECT_TRUE(result.destinationClosedAtFinish);
        EXPECT_EQ(target.contents(), each.saved);
    }

    FileDownloader downloader(&authenticator, nullptr);
    QSignalSpy finishedSpy(&downloader, &FileDownloader::finished);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    QSignalSpy writtenSpy(&target, &QIODevice::bytesWritten);
    const auto id = downloader.download(inRepository, &target);
    ASSERT_TRUE(id);
    ASSERT_TRUE(writtenSpy.wait(eventTimeoutMs));
    EXPECT_EQ(downloader.abort(*id), std::nullopt);
    const std::optional<FinishedDownload> finished = waitForFinished(finishedSpy);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->error, Error(ErrorCode::OperationCancelled, "Abort requested"));
    EXPECT_LT(target.data().size(), large.size());
    EXPECT_EQ(target.data(), large.left(target.data().size()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(finishedSpy.isEmpty());
}

TEST_F(FileDownloaderTest, ErrorStatusFailsAndTheErrorPageIsNotSaved)
{
    for (const int status : {404, 403, 500}) {
        SCOPED_TRACE(status);
        LoopbackServer server;
        server.script("/file", {HttpResponse::withStatus(status, "<html>error page</html>")});
        DestinationFile target;
        FileDownloader downloader(&authenticator, nullptr);
        const Downloaded result = downloadInto(downloader, server.url("/file"), target.file());
        ASSERT_TRUE(result.finished);
        ASSERT_TRUE(result.finished->error);
        EXPECT_EQ(result.finished->error->code, ErrorCode::DownloadError);
        EXPECT_TRUE(result.finished->error->message.contains(QString::fromLatin1(reasonPhrase(status))))
            << result.finished->error->message.toStdString();
        EXPECT_TRUE(target.contents().isEmpty());
    }
}

TEST_F(FileDownloaderTest, FollowsRedirectsThatKeepOrRaiseSecurity)
{
    LoopbackServer plain;
    LoopbackServer secure(LoopbackServer::Security::Tls);
    const QByteArray body = patternBytes(5000);
    plain.serveBytes("/target", body);
    secure.serveBytes("/target", body);
    plain.script("/same-scheme", {HttpResponse::redirect(plain.url("/target"))});
    plain.script("/to-https", {HttpResponse::redirect(secure.url("/target"), 301)});
    secure.script("/to-http", {HttpResponse::redirect(plain.url("/target"))});
    secure.script("/relative", {HttpResponse::redirect(QUrl("/target"), 307)});
    plain.script("/no-location", {HttpResponse::withStatus(302, "moved somewhere")});
    // A blank and a letter outside ASCII are read as their encoding.
    plain.serveBytes("/a b\u00E4/target", body);
    plain.script("/relative-blank",
                 {HttpResponse::withStatus(302).withHeader("Location", QString("/a b\u00E4/target").toUtf8())});

    struct RedirectCase {
        QUrl url;
        bool succeeds;
    };
    const RedirectCase cases[] = {
        {.url = plain.url("/same-scheme"), .succeeds = true},
        {.url = plain.url("/to-https"), .succeeds = true},
        {.url = secure.url("/relative"), .succeeds = true},
        {.url = plain.url("/relative-blank"), .succeeds = true},
        {.url = secure.url("/to-http"), .succeeds = false},
        {.url = plain.url("/no-location"), .succeeds = false},
    };
    for (const RedirectCase& testCase : cases) {
        SCOPED_TRACE(testCase.url.toString().toStdString());
        DestinationFile target;
        FileDownloader downloader(&authenticator, nullptr);
        const Downloaded result = downloadInto(downloader, testCase.url, target.file());
        ASSERT_TRUE(result.finished);
        if (testCase.succeeds) {
            EXPECT_EQ(result.finished->error, std::nullopt);
            EXPECT_EQ(target.contents(), body);
        } else {
            ASSERT_TRUE(result.finished->error);
            EXPECT_EQ(result.finished->error->code, ErrorCode::DownloadError);
            EXPECT_TRUE(target.contents().isEmpty());
        }
    }
    EXPECT_EQ(plain.requestCount("/target"), 1); // the https-to-http redirect was never followed
}

// A redirect is followed only to a location that reads as typed, judged as
// the server wrote it: one that the network layer would read as another
// server or path than written (a login before a "#", a path that begins
// with "//" and holds a login) or could not read (a port that is no number)
// fails the download with the location, its login hidden, and nothing is
// asked there.
TEST_F(FileDownloaderTest, FollowsNoRedirectToALocationThatDoesNotReadAsTyped)
{
    LoopbackServer server;
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(server.port());
    const struct {
        const char* path;
        QByteArray location;
        QString refusal;
    } cases[] = {
        {.path = "/port",
         .location = "http://alice:secret@127.0.0.1:8O80/target",
         .refusal = "\"http://***/target\", which is not a valid address: its port is not a number from 0 to 65535 in "
                    "digits alone"},
        {.path = "/fragment",
         .location = "http://alice:#secret@127.0.0.1/target",
         .refusal = "\"http://***@127.0.0.1/target\", which holds a login that cannot be told apart from the address"},
        {.path = "/double-slash",
         .location = origin + "//alice:secret@x/target",
         .refusal = "\"http://***@x/target\", which holds a login that cannot be told apart from the address"},
        {.path = "/blank",
         .location = "http://127.0 0.1/target",
         .refusal = "\"http://127.0 0.1/target\", which is not a valid address: its host holds a blank, which no host "
                    "name holds"},
        {.path = "/invisible",
         .location = "\u200Bhttp://127.0.0.1/target",
         .refusal = "\"\\u200bhttp://127.0.0.1/target\", which is not a valid address: it holds a character that is "
                    "not seen as itself (U+200B)"},
        {.path = "/relative-invisible",
         .location = "/a\u200Bb/target",
         .refusal = "\"/a\\u200bb/target\", which is not a valid address: it holds a character that is not seen as "
                    "itself (U+200B)"},
        {.path = "/no-break-space",
         .location = "/a\u00A0b/target",
         .refusal = "\"/a\\xa0b/target\", which is not a valid address: it holds a blank other than the ASCII one "
                    "(U+00A0), which looks like a blank and is another character"},
        // Asked for as "/r//target", where the server serves another file.
        {.path = "/dot-and-one",
         .location = "/r/.a/target",
         .refusal = "\"/r/.a/target\", which is not a valid address: its path holds the segment \".a\" of a dot and "
                    "one character, which the request would carry as an empty one (\"/r/.a/x\" asks for \"/r//x\")"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        server.script(each.path, {HttpResponse::withStatus(302).withHeader("Location", each.location)});
        DestinationFile target;
        FileDownloader downloader(&authenticator, nullptr);
        const Downloaded result = downloadInto(downloader, server.url(each.path), target.file());
        ASSERT_TRUE(result.finished);
        ASSERT_TRUE(result.finished->error);
        EXPECT_EQ(result.finished->error->code, ErrorCode::DownloadError);
        EXPECT_EQ(result.finished->error->message, "Error transferring " + QString(origin) + each.path
                                                       + " - the server redirects to " + each.refusal
                                                       + "; the redirect is not followed");
        EXPECT_TRUE(target.contents().isEmpty());
    }
    // Only the redirecting paths were asked for.
    for (const HttpRequest& request : server.requests())
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&request](const auto& each) { return request.path == each.path; }))
            << request.target.toStdString();
}

// A path is requested as the URL writes it, or not at all: the reading of
// URLs refuses each path that the request line would carry otherwise, and
// the request line of every other carries it as written, also below a
// folder. The paths put segments of dots, letters, digits, encodings and a
// letter outside ASCII in every place.
TEST_F(FileDownloaderTest, TheRequestLineCarriesThePathAsWrittenOrNothingIsRequested)
{
    LoopbackServer server;
    const QString origin = server.url("").toString();
    const QStringList pieces{".", "a", "1", "%2e", "%2E", "\u00E9", "%25", "~"};
    QStringList segments;
    for (const QString& first : pieces) {
        segments << first;
        for (const QString& second : pieces)
            segments << first + second;
    }
    int refused = 0;
    int requested = 0;
    for (const QString& segment : std::as_const(segments)) {
        for (const QString& path : {"/" + segment + "/x", "/r/" + segment + "/x", "/r/" + segment, "/r/" + segment + "/"}) {
            const std::expected<QUrl, util::UrlFault> read = util::readPlainUrl(origin + path);
            if (!read) {
                ++refused;
                continue;
            }
            const QString written = read->path(QUrl::FullyEncoded);
            for (const QString& below : {QString(), QStringLiteral("list")}) {
                if (!below.isEmpty() && !written.endsWith('/'))
                    continue;
                SCOPED_TRACE((written + below).toStdString());
                FileDownloader downloader(&authenticator, nullptr);
                DestinationFile target;
                downloadInto(downloader, util::withEncodedPath(*read, written + below), target.file());
                ASSERT_FALSE(server.requests().isEmpty());
                EXPECT_EQ(server.requests().last().target, (written + below).toLatin1());
                ++requested;
            }
        }
    }
    // Both kinds were met.
    EXPECT_GT(refused, 50);
    EXPECT_GT(requested, 200);
}

// Whatever made a URL, nothing is requested of one that the check of a
// repository URL refuses: no URL at all, or one that reads as another host
// and path than a login beside them would say.
TEST_F(FileDownloaderTest, RequestsNoUrlThatTheCheckRefuses)
{
    LoopbackServer server;
    FileDownloader downloader(&authenticator, nullptr);
    const struct {
        QUrl url;
        QString refusal;
    } cases[] = {
        {.url = QUrl(), .refusal = "The repository URL \"\" is not a valid address; nothing was requested."},
        {.url = server.url("//alice:secret@x/file"),
         .refusal = "The repository URL \"http://***@x/file\" holds a login that cannot be told apart from the "
                    "address; nothing was requested."},
    };
    for (const auto& each : cases) {
        const std::expected<DownloadId, Error> started = downloader.download(each.url, &destination.file());
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, each.refusal);
    }
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(FileDownloaderTest, RefusesADestinationThatIsNotOpen)
{
    LoopbackServer server;
    FileDownloader downloader(nullptr, nullptr);
    QSignalSpy spy(&downloader, &FileDownloader::finished);
    QBuffer closed;
    for (QIODevice* device : {static_cast<QIODevice*>(nullptr), static_cast<QIODevice*>(&closed)}) {
        const auto started = downloader.download(server.url("/file"), device);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), Error(ErrorCode::DownloadError, "Download in invalid file"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FileDownloaderTest, CredentialRequestFailsWhenNobodyCanAnswer)
{
    for (const bool withAuthenticator : {false, true}) {
        SCOPED_TRACE(withAuthenticator ? "authenticator gives up" : "no authenticator");
        const LogCapture log;
        LoopbackServer server;
        server.serveBytes("/file", "secret contents");
        server.requireBasicAuth("/file", "user", "pw", "Repository");
        authenticator.queueCancel();
        DestinationFile target;
        FileDownloader downloader(withAuthenticator ? &authenticator : nullptr, nullptr);
        const Downloaded result = downloadInto(downloader, server.url("/file"), target.file());
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.finished->error, Error(ErrorCode::InvalidCredentials, "Invalid credentials"));
        EXPECT_TRUE(target.contents().isEmpty());
        expectNothingSentAgain(server, log);
    }
    EXPECT_EQ(authenticator.lastRealm(), "Repository");
}

// A request given up says, after "Invalid credentials", why no login served
// where the authenticator tells it; not when a login went out and the server
// refused it, which the failure says itself.
TEST_F(FileDownloaderTest, AGivenUpLoginSaysWhyNoneServed)
{
    const QString why = "no login is stored for it";
    const struct {
        const char* name;
        bool kept;        // a login kept for the URL goes out first
        bool userAnswers; // the user gives a login (which the server refuses)
        QString told;     // what the authenticator tells without a kept login
        QString failure;
    } cases[] = {
        {.name = "none kept, the user gives none", .kept = false, .userAnswers = false, .told = why,
         .failure = "Invalid credentials. " + why},
        {.name = "none kept, nothing to tell", .kept = false, .userAnswers = false, .told = "",
         .failure = "Invalid credentials"},
        {.name = "none kept, the user's login refused", .kept = false, .userAnswers = true, .told = why,
         .failure = "Invalid credentials"},
        {.name = "the kept login refused", .kept = true, .userAnswers = false, .told = why,
         .failure = "Invalid credentials"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LoopbackServer server;
        server.serveBytes("/file", "secret contents");
        server.requireBasicAuth("/file", "user", "pw", "Repository");
        ScriptedAuthenticator asked;
        asked.tellWithoutLogin(each.told);
        if (each.kept)
            asked.keepLogin("user", "wrong");
        if (each.userAnswers)
            asked.queueCredentials("user", "also wrong");
        asked.queueCancel();
        DestinationFile target;
        FileDownloader downloader(&asked, nullptr);

        const Downloaded result = downloadInto(downloader, server.url("/file"), target.file());

        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.finished->error, Error(ErrorCode::InvalidCredentials, each.failure));
    }
}

// The credentials are filled in, but the download was aborted while they were
// asked for: they must not go out.
TEST_F(FileDownloaderTest, CredentialsOfAnAbortedDownloadAreNotSent)
{
    const LogCapture log;
    LoopbackServer server;
    server.serveBytes("/file", "secret contents");
    server.requireBasicAuth("/file", "user", "pw", "Repository");
    FileDownloader downloader(&authenticator, nullptr);
    std::optional<DownloadId> id;
    authenticator.whileAsked([&] { EXPECT_EQ(downloader.abort(*id), std::nullopt); });
    authenticator.queueCredentials("user", "pw");
    QSignalSpy finishedSpy(&downloader, &FileDownloader::finished);
    id = downloader.download(server.url("/file"), &destination.file()).value();
    const std::optional<FinishedDownload> finished = waitForFinished(finishedSpy);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->error, Error(ErrorCode::OperationCancelled, "Abort requested"));
    EXPECT_FALSE(destination.file().isOpen());
    EXPECT_TRUE(destination.contents().isEmpty());
    expectNothingSentAgain(server, log);
    QCoreApplication::processEvents();
    EXPECT_TRUE(finishedSpy.isEmpty());
}

TEST_F(FileDownloaderTest, CredentialsFromTheAuthenticatorLetTheRequestGoOn)
{
    LoopbackServer server;
    server.serveBytes("/file", "secret contents");
    server.requireBasicAuth("/file", "user", "pw", "Repository");
    authenticator.queueCredentials("user", "wrong");
    authenticator.queueCredentials("user", "pw");
    FileDownloader downloader(&authenticator, nullptr);
    const Downloaded result = downloadInto(downloader, server.url("/file"), destination.file());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.finished->error, std::nullopt);
    EXPECT_EQ(destination.contents(), "secret contents");
    EXPECT_EQ(authenticator.requestCount(), 2);
}

// A login reaches the server as typed: in UTF-8 where the challenge asks for
// it, in Latin-1 where it does not, whether the URL carried it or the user
// gave it. One that cannot be sent so (a character beyond Latin-1 that the
// server does not ask UTF-8 for, a ":" in its user name, a control
// character) fails the download with why, and no request carries a login;
// none carries a "?" in place of a character. A login beyond ASCII waits
// for the challenge that the first answer brings.
TEST_F(FileDownloaderTest, ALoginGoesAsTypedInTheFormTheServerAsksForOrNotAtAll)
{
    using Charset = LoopbackServer::LoginCharset;
    const QString beyondLatin1 =
        "Invalid credentials. The login for %1 is not sent: its %2 holds a character outside Latin-1, and the server "
        "does not ask for UTF-8 (charset=\"UTF-8\" in its challenge).";
    const struct {
        const char* name;
        Charset charset;
        QString user;
        QString password;
        QString refusal = {}; // empty: the download succeeds; %1 the URL
        int requests = 3; // the first without a login, then once more for the challenge
    } cases[] = {
        {.name = "beyond Latin-1, asked for UTF-8", .charset = Charset::Utf8, .user = "\u0142ukasz", .password = "pw\u20AC1"},
        {.name = "in Latin-1, asked for UTF-8", .charset = Charset::Utf8, .user = "j\u00F6rg", .password = "pw"},
        {.name = "in Latin-1, not asked for UTF-8", .charset = Charset::Latin1, .user = "j\u00F6rg", .password = "\u00E4"},
        {.name = "ASCII", .charset = Charset::Utf8, .user = "alice", .password = "pw", .requests = 2},
        {.name = "a user beyond Latin-1", .charset = Charset::Latin1, .user = "\u0142ukasz", .password = "pw",
         .refusal = beyondLatin1.arg("%1", "user name"), .requests = 2},
        {.name = "a password beyond Latin-1", .charset = Charset::Latin1, .user = "alice", .password = "pw\u20AC1",
         .refusal = beyondLatin1.arg("%1", "password"), .requests = 2},
        {.name = "a colon in the user name", .charset = Charset::Utf8, .user = "a:b", .password = "c",
         .refusal = "Invalid credentials. The login for %1 is not sent: its user name holds a \":\", which ends a user "
                    "name where the server reads the login.",
         .requests = 1},
        {.name = "a control character", .charset = Charset::Utf8, .user = "alice", .password = "p\nw",
         .refusal = "Invalid credentials. The login for %1 is not sent: its password holds a control character, which "
                    "a login may not carry.",
         .requests = 1},
    };
    for (const bool inTheUrl : {true, false}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.name) + (inTheUrl ? ", in the URL" : ", given by the user"));
            LoopbackServer server;
            server.serveBytes("/file", "contents");
            server.requireBasicAuth("/file", each.user, each.password, "Repository", each.charset);
            ScriptedAuthenticator asked;
            QUrl url = server.url("/file");
            if (inTheUrl) {
                url.setUserName(each.user);
                url.setPassword(each.password);
            } else {
                asked.queueCredentials(each.user, each.password);
            }
            DestinationFile target;
            FileDownloader downloader(&asked, nullptr);

            const Downloaded result = downloadInto(downloader, url, target.file());

            ASSERT_TRUE(result.finished);
            if (each.refusal.isEmpty()) {
                EXPECT_EQ(result.finished->error, std::nullopt);
                EXPECT_EQ(target.contents(), "contents");
            } else {
                EXPECT_EQ(result.finished->error,
                          Error(ErrorCode::InvalidCredentials, each.refusal.arg(server.url("/file").toString())));
            }
            EXPECT_EQ(server.requests().size(), each.requests);
            EXPECT_EQ(asked.requestCount(), inTheUrl ? 0 : 1);
            for (const HttpRequest& request : server.requests()) {
                const QByteArray sent = QByteArray::fromBase64(request.header("authorization").mid(6));
                EXPECT_TRUE(each.refusal.isEmpty() || sent.isEmpty()) << sent.toStdString();
                EXPECT_FALSE(sent.contains('?')) << sent.toStdString();
            }
        }
    }
}

// One answer may offer several login schemes, in one header field or in
// fields of their own, which reach the program joined alike; the network
// layer answers the first scheme of a field, the strongest of the fields.
// A login beyond ASCII goes only where every scheme that may be answered
// reads it the same, and then as that scheme asks; otherwise it is refused,
// never sent with "?" or in a form its scheme does not ask for.
TEST_F(FileDownloaderTest, ALoginGoesOnlyInTheFormOfTheSchemeAnswered)
{
    const QByteArray basicInUtf8 = R"(Basic realm="Repository", charset="UTF-8")";
    const QByteArray digest = R"(Digest realm="Repository", nonce="n0")";
    const QString unclear = "Invalid credentials. The login for %1 is not sent: its server's challenge offers login "
                            "schemes that read a login in different forms, and does not show which of them the login "
                            "would go by.";
    const struct {
        const char* name;
        QList<QByteArray> fields;
        QString user;
        QString password;
        QString refusal = {}; // empty: the login goes in UTF-8; %1 the URL
    } cases[] = {
        {.name = "NTLM after Basic in UTF-8 in one field", .fields = {basicInUtf8 + ", NTLM"}, .user = "\u0142ukasz",
         .password = "pw\u20AC1", .refusal = unclear},
        {.name = "Digest after Basic in UTF-8 in one field", .fields = {basicInUtf8 + ", " + digest},
         .user = "j\u00F6rg", .password = "pw", .refusal = unclear},
        {.name = "Basic in UTF-8 and Digest in fields of their own", .fields = {basicInUtf8, digest},
         .user = "j\u00F6rg", .password = "pw", .refusal = unclear},
        {.name = "a scheme the network layer does not answer after Basic in UTF-8",
         .fields = {basicInUtf8 + R"(, Bearer realm="Repository")"}, .user = "\u0142ukasz", .password = "pw\u20AC1"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        HttpResponse challenge = HttpResponse::withStatus(401, "authentication required");
        for (const QByteArray& field : each.fields)
            challenge.withHeader("WWW-Authenticate", field);
        LoopbackServer server;
        // Without a login, then again for the challenge, then with the login.
        server.script("/file", {challenge, challenge, HttpResponse::ok("contents")});
        QUrl url = server.url("/file");
        url.setUserName(each.user);
        url.setPassword(each.password);
        DestinationFile target;
        FileDownloader downloader(&authenticator, nullptr);

        const Downloaded result = downloadInto(downloader, url, target.file());

        ASSERT_TRUE(result.finished);
        if (each.refusal.isEmpty()) {
            EXPECT_EQ(result.finished->error, std::nullopt);
            EXPECT_EQ(target.contents(), "contents");
        } else {
            EXPECT_EQ(result.finished->error,
                      Error(ErrorCode::InvalidCredentials, each.refusal.arg(server.url("/file").toString())));
        }
        const QByteArray typed = "Basic " + (each.user + ":" + each.password).toUtf8().toBase64();
        for (const HttpRequest& request : server.requests()) {
            const QByteArray sent = request.header("authorization");
            EXPECT_TRUE(sent.isEmpty() || sent == typed) << sent.toStdString();
        }
    }
}

// The server refuses a login sent in UTF-8: the user is asked for the
// password with the user name as typed, and the answer goes in UTF-8 too.
TEST_F(FileDownloaderTest, ARefusedLoginInUtf8IsAskedAgainAsTyped)
{
    LoopbackServer server;
    server.serveBytes("/file", "contents");
    server.requireBasicAuth("/file", "\u0142ukasz", "r\u00E9ponse", "Repository", LoopbackServer::LoginCharset::Utf8);
    QUrl url = server.url("/file");
    url.setUserName("\u0142ukasz");
    url.setPassword("stale");
    authenticator.queueCredentials("\u0142ukasz", "r\u00E9ponse");
    FileDownloader downloader(&authenticator, nullptr);

    const Downloaded result = downloadInto(downloader, url, destination.file());

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.finished->error, std::nullopt);
    EXPECT_EQ(authenticator.requestCount(), 1);
    EXPECT_EQ(authenticator.lastUser(), "\u0142ukasz");
    EXPECT_EQ(server.requests().last().header("authorization"),
              "Basic " + QString("\u0142ukasz:r\u00E9ponse").toUtf8().toBase64());
}

// A login that the URL carried, or that the authenticator keeps for it, goes
// to the server that the URL names when that server asks, before the
// authenticator is asked; also after a redirect there up to https, never to
// another server.
TEST_F(FileDownloaderTest, AKnownLoginGoesOnlyToTheServerItIsFor)
{
    LoopbackServer origin;
    LoopbackServer other;
    LoopbackServer secure(LoopbackServer::Security::Tls);
    for (LoopbackServer* server : {&origin, &other, &secure}) {
        server->serveBytes("/file", "contents");
        server->requireBasicAuth("/file", "alice", "secret", "Repository");
    }
    // The login goes to the origin first in every case.
    origin.script("/elsewhere", {HttpResponse::redirect(other.url("/file"))});
    origin.script("/up", {HttpResponse::redirect(secure.url("/file"))});
    for (const QString path : {"/elsewhere", "/up"})
        origin.requireBasicAuth(path, "alice", "secret", "Repository");
    const QByteArray login = "Basic " + QByteArray("alice:secret").toBase64();

    enum class Known { InTheUrl, Kept };
    const struct {
        const char* name;
        Known known;
        const char* path;
        bool succeeds;
    } cases[] = {
        {.name = "in the URL, for its server", .known = Known::InTheUrl, .path = "/file", .succeeds = true},
        {.name = "kept, for its server", .known = Known::Kept, .path = "/file", .succeeds = true},
        {.name = "in the URL, redirected up to https", .known = Known::InTheUrl, .path = "/up", .succeeds = true},
        {.name = "kept, redirected up to https", .known = Known::Kept, .path = "/up", .succeeds = true},
        {.name = "in the URL, redirected to another server", .known = Known::InTheUrl, .path = "/elsewhere",
         .succeeds = false},
        {.name = "kept, redirected to another server", .known = Known::Kept, .path = "/elsewhere",
         .succeeds = false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedAuthenticator asked;
        QUrl url = origin.url(test.path);
        if (test.known == Known::InTheUrl) {
            url.setUserName("alice");
            url.setPassword("secret");
        } else {
            asked.keepLogin("alice", "secret");
        }
        DestinationFile target;
        FileDownloader downloader(&asked, nullptr);

        const Downloaded result = downloadInto(downloader, url, target.file());

        ASSERT_TRUE(result.finished);
        if (test.succeeds) {
            EXPECT_EQ(result.finished->error, std::nullopt);
            EXPECT_EQ(target.contents(), "contents");
            EXPECT_EQ(asked.requestCount(), 0);
        } else {
            EXPECT_EQ(result.finished->error, Error(ErrorCode::InvalidCredentials, "Invalid credentials"));
            EXPECT_EQ(asked.requestCount(), 1);
            EXPECT_EQ(asked.lastUser(), "");
        }
        // The kept login is looked up for the URL asked for, wherever the request went.
        if (test.known == Known::Kept) {
            const QList<QUrl> lookups = asked.keptLoginRequests();
            EXPECT_FALSE(lookups.isEmpty());
            EXPECT_EQ(lookups.count(origin.url(test.path)), lookups.size());
        }
    }
    for (const HttpRequest& request : other.requests())
        EXPECT_EQ(request.header("authorization"), QByteArray());
    for (LoopbackServer* server : {&origin, &secure}) {
        const QVector<HttpRequest> requests = server->requests();
        EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                                [&](const HttpRequest& request) { return request.header("authorization") == login; }));
    }
}

// The server refuses the known login: it is not sent again, and the
// authenticator is asked with the user name filled in.
TEST_F(FileDownloaderTest, ARefusedKnownLoginLeavesTheRestToTheAuthenticator)
{
    LoopbackServer server;
    server.serveBytes("/file", "contents");
    server.requireBasicAuth("/file", "alice", "secret", "Repository");
    authenticator.keepLogin("alice", "stale");
    authenticator.queueCredentials("alice", "secret");
    FileDownloader downloader(&authenticator, nullptr);

    const Downloaded result = downloadInto(downloader, server.url("/file"), destination.file());

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.finished->error, std::nullopt);
    EXPECT_EQ(authenticator.requestCount(), 1);
    EXPECT_EQ(authenticator.lastUser(), "alice");
    QList<QByteArray> sent;
    for (const HttpRequest& request : server.requests())
        sent.append(request.header("authorization"));
    EXPECT_EQ(sent, QList<QByteArray>({QByteArray(), "Basic " + QByteArray("alice:stale").toBase64(),
                                       "Basic " + QByteArray("alice:secret").toBase64()}));
}

struct RetryCase {
    const char* name;
    bool withAuthenticator;
    QVector<HttpResponse> script;
    bool succeeds;
    int retries;
    bool intoBuffer = false; // a destination that cannot be cut back
};

// The network layer may send a request once more on its own when a
// connection closes early, so the retries are counted in the log.
TEST_F(FileDownloaderTest, RetriesOneDroppedConnectionFromAnEmptyDestination)
{
    const QByteArray first = patternBytes(200000, 'A');
    const QByteArray second = patternBytes(150000, 'a');
    const HttpResponse dropped = HttpResponse::droppedMidBody(first, 90000);
    const RetryCase cases[] = {
        {.name = "dropped once", .withAuthenticator = true, .script = {dropped, HttpResponse::ok(second)},
         .succeeds = true, .retries = 1},
        {.name = "dropped every time", .withAuthenticator = true, .script = {dropped}, .succeeds = false, .retries = 1},
        {.name = "no authenticator", .withAuthenticator = false, .script = {dropped, HttpResponse::ok(second)},
         .succeeds = false, .retries = 0},
        {.name = "bytes written to a buffer", .withAuthenticator = true, .script = {dropped, HttpResponse::ok(second)},
         .succeeds = false, .retries = 0, .intoBuffer = true},
    };
    for (const RetryCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LogCapture log;
        LoopbackServer server;
        server.script("/file", testCase.script);
        DestinationFile target;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QIODevice& destination = testCase.intoBuffer ? static_cast<QIODevice&>(buffer) : target.file();
        FileDownloader downloader(testCase.withAuthenticator ? &authenticator : nullptr, nullptr);
        const Downloaded result = downloadInto(downloader, server.url("/file"), destination);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(log.messages().filter("Retrying").size(), testCase.retries);
        if (testCase.succeeds) {
            EXPECT_EQ(result.finished->error, std::nullopt);
            EXPECT_EQ(target.contents(), second);
        } else {
            ASSERT_TRUE(result.finished->error);
            EXPECT_EQ(result.finished->error->code, ErrorCode::DownloadError);
        }
    }
}

TEST_F(FileDownloaderTest, AConnectionClosedWithoutAnswerEndsInAnError)
{
    LoopbackServer server;
    server.script("/file", {HttpResponse::closedWithoutAnswer()});
    FileDownloader downloader(&authenticator, nullptr);
    const Downloaded result = downloadInto(downloader, server.url("/file"), destination.file());
    ASSERT_TRUE(result.finished);
    ASSERT_TRUE(result.finished->error);
    EXPECT_EQ(result.finished->error->code, ErrorCode::DownloadError);
    EXPECT_GE(server.requestCount("/file"), 2);
}

// A timeout short enough for a test to wait for, for the downloads it starts.
class ShortTransferTimeout {
public:
    ShortTransferTimeout() { FileDownloader::overrideTransferTimeout(std::chrono::milliseconds(500)); }
    ~ShortTransferTimeout() { FileDownloader::overrideTransferTimeout(std::chrono::milliseconds(0)); }
};

// The error of a transfer of the URL that timed out under ShortTransferTimeout.
Error timedOut(const QUrl& url)
{
    return Error(ErrorCode::DownloadError,
                 "Error transferring " + url.toString() + " - timed out: nothing received for 0.5 seconds");
}

struct SilenceCase {
    const char* name;
    bool withAuthenticator;
    QVector<HttpResponse> script;
    bool timesOut; // or else the whole body arrives
    int requests;
};

TEST_F(FileDownloaderTest, ATransferThatReceivesNothingForAWhileFailsLikeADroppedConnection)
{
    const ShortTransferTimeout timeout;
    const QByteArray body = patternBytes(2000);
    const SilenceCase cases[] = {
        {.name = "never answers", .withAuthenticator = true, .script = {HttpResponse::silent()}, .timesOut = true,
         .requests = 2},
        {.name = "never answers, without an authenticator", .withAuthenticator = false,
         .script = {HttpResponse::silent()}, .timesOut = true, .requests = 1},
        // Bytes that never make up the headers are no progress.
        {.name = "headers trickle", .withAuthenticator = true,
         .script = {HttpResponse::trickledFromTheStart(body, 1, 100)}, .timesOut = true, .requests = 2},
        {.name = "silent mid-body, then answers", .withAuthenticator = true,
         .script = {HttpResponse::stalled(body, 500), HttpResponse::ok(body)}, .timesOut = false, .requests = 2},
        {.name = "body trickles steadily", .withAuthenticator = true,
         .script = {HttpResponse::trickled(body, 100, 50)}, .timesOut = false, .requests = 1},
    };
    for (const SilenceCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LoopbackServer server;
        server.script("/file", testCase.script);
        DestinationFile target;
        FileDownloader downloader(testCase.withAuthenticator ? &authenticator : nullptr, nullptr);
        const Downloaded result = downloadInto(downloader, server.url("/file"), target.file());
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.finished->error,
                  testCase.timesOut ? std::optional(timedOut(server.url("/file"))) : std::nullopt);
        EXPECT_EQ(target.contents(), testCase.timesOut ? QByteArray() : body);
        EXPECT_EQ(server.requestCount("/file"), testCase.requests);
    }
}

// A failed transfer is named by its URL and the cause the network layer or
// the server gave, in its error and once in the log; a transfer that was
// asked again is named by the last attempt's cause alone.
TEST_F(FileDownloaderTest, AFailedTransferNamesItsUrlAndItsLastCauseOnce)
{
    const ShortTransferTimeout timeout;
    LoopbackServer server;
    server.script("/missing", {HttpResponse::withStatus(404)});
    server.script("/failing", {HttpResponse::withStatus(500)});
    server.script("/dropped-then-missing", {HttpResponse::closedWithoutAnswer(), HttpResponse::withStatus(404)});
    server.script("/silent-then-failing", {HttpResponse::silent(), HttpResponse::withStatus(500)});
    const struct {
        const char* name;
        QUrl url;
        QString cause;
    } cases[] = {
        {.name = "refused", .url = LoopbackServer::refusingUrl("/file"), .cause = "Connection refused"},
        {.name = "missing", .url = server.url("/missing"), .cause = "server replied: 404 Not Found"},
        {.name = "failing", .url = server.url("/failing"), .cause = "server replied: 500 Internal Server Error"},
        {.name = "dropped, then missing", .url = server.url("/dropped-then-missing"),
         .cause = "server replied: 404 Not Found"},
        {.name = "silent, then failing", .url = server.url("/silent-then-failing"),
         .cause = "server replied: 500 Internal Server Error"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const LogCapture log;
        FileDownloader downloader(&authenticator, nullptr);
        DestinationFile target;
        const Downloaded result = downloadInto(downloader, each.url, target.file());
        ASSERT_TRUE(result.finished);
        const QString failure = "Error transferring " + each.url.toString() + " - " + each.cause;
        EXPECT_EQ(result.finished->error, Error(ErrorCode::DownloadError, failure));
        EXPECT_FALSE(FileDownloader::isWriteFailure(*result.finished->error));
        EXPECT_EQ(log.messages().filter("Error transferring"), QStringList{"zentor.filedownload: " + failure});
    }
}

// A user who takes this long to answer the login question; events are
// handled meanwhile, as they are while the front end waits.
void typeFor(int milliseconds)
{
    QEventLoop typing;
    QTimer::singleShot(milliseconds, &typing, &QEventLoop::quit);
    typing.exec();
}

// The errors of the next downloads that finish, by id; fewer when one
// does not come.
QMap<DownloadId, std::optional<Error>> waitForEnds(QSignalSpy& finishedSpy, int count)
{
    QMap<DownloadId, std::optional<Error>> errors;
    while (errors.size() < count) {
        const std::optional<FinishedDownload> finished = waitForFinished(finishedSpy);
        if (!finished)
            break;
        errors.insert(finished->id, finished->error);
    }
    return errors;
}

// While a user is asked for a login the network layer holds every transfer
// of the downloader, and the user may take longer than the timeout: that
// time counts as silence neither for the login's own request nor for another
// download that is on its way meanwhile.
TEST_F(FileDownloaderTest, TimeAtALoginPromptCountsForNoTransfer)
{
    const ShortTransferTimeout timeout;
    LoopbackServer server;
    server.serveBytes("/file", "secret contents");
    server.requireBasicAuth("/file", "user", "pw", "Repository");
    server.serveBytes("/open", "open contents");
    FileDownloader downloader(&authenticator, nullptr);
    QSignalSpy finishedSpy(&downloader, &FileDownloader::finished);
    DestinationFile open;
    std::optional<DownloadId> openId;
    authenticator.whileAsked([&] {
        openId = downloader.download(server.url("/open"), &open.file()).value();
        typeFor(1500);
    });
    authenticator.queueCredentials("user", "pw");
    const DownloadId loginId = downloader.download(server.url("/file"), &destination.file()).value();

    const QMap<DownloadId, std::optional<Error>> errors = waitForEnds(finishedSpy, 2);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.value(loginId), std::nullopt);
    EXPECT_EQ(destination.contents(), "secret contents");
    ASSERT_TRUE(openId);
    EXPECT_EQ(errors.value(*openId), std::nullopt);
    EXPECT_EQ(open.contents(), "open contents");
    EXPECT_EQ(authenticator.requestCount(), 1);
    EXPECT_EQ(server.requestCount("/file"), 2); // the challenge and the login
    EXPECT_EQ(server.requestCount("/open"), 1);
}

// A floor that a test sees fall short at once: the default rate over 300 ms
// windows (300 bytes each), the rate raised when given.
class ShortRateWindow {
public:
    explicit ShortRateWindow(std::optional<QByteArray> lowestRate = std::nullopt)
        : rate("ZENTOR_TEST_LOWEST_TRANSFER_RATE", std::move(lowestRate))
    {
    }

private:
    ScopedEnvironmentVariable window{"ZENTOR_TEST_TRANSFER_WINDOW_MS", "300"};
    ScopedEnvironmentVariable rate;
};

QString tooSlow(const QUrl& url, int bytesPerSecond)
{
    return QStringLiteral("Error transferring %1 - too slow: under %2 bytes a second over 0.3 seconds")
        .arg(url.toString())
        .arg(bytesPerSecond);
}

HttpResponse withStatus(HttpResponse response, int status)
{
    response.status = status;
    return response;
}

struct FloorCase {
    const char* name;
    HttpResponse response;
    std::optional<QByteArray> lowestRate{};
    bool fails;
};

// Once the server answers, every 300 ms window must bring 300 bytes (the
// rate raised, more): a drip fails the download with a message that names
// the server, and it is not asked again, however the body is framed and
// whatever the status; a steady transfer goes on over many windows.
TEST_F(FileDownloaderTest, ATransferUnderTheLowestRateFailsNamingItsServer)
{
    const ShortTransferTimeout silence;
    const QByteArray body = patternBytes(400);
    const QByteArray longer = patternBytes(6000);
    const FloorCase cases[] = {
        {.name = "drips with a length", .response = HttpResponse::trickled(body, 10, 100), .fails = true},
        {.name = "drips in chunks", .response = HttpResponse::trickled(body, 10, 100, true), .fails = true},
        {.name = "drips an error page", .response = withStatus(HttpResponse::trickled(body, 10, 100), 404),
         .fails = true},
        {.name = "steady above the floor", .response = HttpResponse::trickled(longer, 300, 50), .fails = false},
        {.name = "steady under a raised floor", .response = HttpResponse::trickled(longer, 300, 50),
         .lowestRate = "100000", .fails = true},
    };
    for (const FloorCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ShortRateWindow floor(testCase.lowestRate);
        LogCapture log;
        LoopbackServer server;
        server.script("/file", {testCase.response});
        DestinationFile target;
        FileDownloader downloader(&authenticator, nullptr);
        const Downloaded result = downloadInto(downloader, server.url("/file"), target.file());
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(server.requestCount("/file"), 1);
        if (!testCase.fails) {
            EXPECT_EQ(result.finished->error, std::nullopt);
            EXPECT_EQ(target.contents(), longer);
            continue;
        }
        const QString message = tooSlow(server.url("/file"), testCase.lowestRate ? 100000 : 1000);
        EXPECT_EQ(result.finished->error, Error(ErrorCode::DownloadError, message));
        EXPECT_TRUE(log.contains(message)) << log.messages().join('\n').toStdString();
    }
}

// The floor judges the answer, not the wait for it: headers that never come
// together are the silence timeout's to end (and its one retry's), even when
// a window of the floor is shorter.
TEST_F(FileDownloaderTest, TheLowestRateCountsFromTheAnswerOn)
{
    const ShortTransferTimeout silence;
    const ShortRateWindow floor;
    LoopbackServer server;
    server.script("/file", {HttpResponse::trickledFromTheStart(patternBytes(2000), 1, 100)});
    DestinationFile target;
    FileDownloader downloader(&authenticator, nullptr);
    const Downloaded result = downloadInto(downloader, server.url("/file"), target.file());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.finished->error, timedOut(server.url("/file")));
    EXPECT_EQ(server.requestCount("/file"), 2);
}

// A download under way when the user is asked for a login receives nothing
// until the answer is in; the user's time is no window of its floor, and it
// goes on afterwards.
TEST_F(FileDownloaderTest, TimeAtALoginPromptCountsForNoRateWindow)
{
    const ShortRateWindow floor;
    LoopbackServer server;
    const QByteArray steady = patternBytes(6000);
    server.script("/steady", {HttpResponse::trickled(steady, 300, 50)});
    server.serveBytes("/file", "secret contents");
    server.requireBasicAuth("/file", "user", "pw", "Repository");
    FileDownloader downloader(&authenticator, nullptr);
    QSignalSpy finishedSpy(&downloader, &FileDownloader::finished);
    QSignalSpy progressSpy(&downloader, &FileDownloader::progress);
    DestinationFile under;
    const DownloadId steadyId = downloader.download(server.url("/steady"), &under.file()).value();
    // Its answer has begun: its windows run.
    while (!std::any_of(progressSpy.cbegin(), progressSpy.cend(),
                        [](const QList<QVariant>& report) { return report.at(1).toLongLong() > 0; }))
        ASSERT_TRUE(progressSpy.wait(eventTimeoutMs));
    authenticator.whileAsked([] { typeFor(1500); });
    authenticator.queueCredentials("user", "pw");
    const DownloadId loginId = downloader.download(server.url("/file"), &destination.file()).value();

    const QMap<DownloadId, std::optional<Error>> errors = waitForEnds(finishedSpy, 2);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(authenticator.requestCount(), 1);
    EXPECT_EQ(errors.value(loginId), std::nullopt);
    EXPECT_EQ(destination.contents(), "secret contents");
    EXPECT_EQ(errors.value(steadyId), std::nullopt);
    EXPECT_EQ(under.contents(), steady);
}

TEST_F(FileDownloaderTest, AbortMidBodyEndsOnceWithAbortRequested)
{
    LoopbackServer server;
    const QByteArray body = patternBytes(100000);
    server.script("/file", {HttpResponse::stalled(body, 30000)});
    FileDownloader downloader(&authenticator, nullptr);
    QSignalSpy finishedSpy(&downloader, &FileDownloader::finished);
    // A buffer announces every write; the network layer throttles its progress.
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    QSignalSpy writtenSpy(&target, &QIODevice::bytesWritten);
    const auto id = downloader.download(server.url("/file"), &target);
    ASSERT_TRUE(id);
    while (target.data().size() < 30000)
        ASSERT_TRUE(writtenSpy.wait(eventTimeoutMs));

    EXPECT_EQ(downloader.abort(*id), std::nullopt);
    EXPECT_EQ(downloader.abort(*id), std::nullopt);
    const std::optional<FinishedDownload> finished = waitForFinished(finishedSpy);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->error, Error(ErrorCode::OperationCancelled, "Abort requested"));
    EXPECT_FALSE(target.isOpen());
    EXPECT_EQ(target.data(), body.left(30000));

    QCoreApplication::processEvents();
    EXPECT_TRUE(finishedSpy.isEmpty());
    EXPECT_EQ(downloader.abort(*id), Error(ErrorCode::DownloadError, "Download request not exist"));
    EXPECT_EQ(downloader.abort(DownloadId::create()), Error(ErrorCode::DownloadError, "Download request not exist"));
}

TEST_F(FileDownloaderTest, DestroyingTheDownloaderDropsRunningDownloadsSilently)
{
    LoopbackServer server;
    server.script("/file", {HttpResponse::stalled(patternBytes(100000), 100)});
    auto downloader = std::make_unique<FileDownloader>(&authenticator, nullptr);
    QSignalSpy finishedSpy(downloader.get(), &FileDownloader::finished);
    QSignalSpy requestSpy(&server, &LoopbackServer::requestReceived);
    ASSERT_TRUE(downloader->download(server.url("/file"), &destination.file()));
    ASSERT_TRUE(requestSpy.wait(eventTimeoutMs));
    downloader.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(finishedSpy.isEmpty());
}

// Qt's own texts of the two problems, in either order, as the cause of the
// URL's failure.
bool isJoinOf(const QString& message, const QUrl& url, const QString& first, const QString& second)
{
    const QString failure = "Error transferring " + url.toString() + " - ";
    return message == failure + first + "," + second || message == failure + second + "," + first;
}

TEST_F(FileDownloaderTest, AnUntrustedCertificateFailsWithEverySslError)
{
    LoopbackServer server(LoopbackServer::Security::UntrustedTls);
    server.serveBytes("/file", "never delivered");
    FileDownloader downloader(&authenticator, nullptr);
    const Downloaded result = downloadInto(downloader, server.url("/file"), destination.file());
    ASSERT_TRUE(result.finished);
    ASSERT_TRUE(result.finished->error);
    EXPECT_EQ(result.finished->error->code, ErrorCode::DownloadError);
    EXPECT_TRUE(isJoinOf(result.finished->error->message, server.url("/file"),
                         QSslError(QSslError::SelfSignedCertificate).errorString(),
                         QSslError(QSslError::HostNameMismatch).errorString()))
        << result.finished->error->message.toStdString();
    EXPECT_TRUE(destination.contents().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FileDownloaderTest, AShortWriteFails)
{
    for (const int size : {100, 1 << 20}) {
        SCOPED_TRACE(size);
        LoopbackServer server;
        server.serveBytes("/file", patternBytes(size));
        QFile full("/dev/full");
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        FileDownloader downloader(&authenticator, nullptr);
        const Downloaded result = downloadInto(downloader, server.url("/file"), full);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.finished->error,
                  Error(ErrorCode::DownloadError,
                        "Error transferring " + server.url("/file").toString() + " - Can't write data to file"));
        EXPECT_TRUE(FileDownloader::isWriteFailure(*result.finished->error));
    }
}

TEST_F(FileDownloaderTest, ALoginInTheUrlReachesNeitherLogNorMessage)
{
    LogCapture log;
    LoopbackServer server;
    server.script("/missing", {HttpResponse::withStatus(404)});
    server.script("/dropped", {HttpResponse::droppedMidBody(patternBytes(50000), 1000)});
    server.requireBasicAuth("/missing", "reader", "s3cr3t", "Repository");
    server.requireBasicAuth("/dropped", "reader", "s3cr3t", "Repository");
    for (const QString path : {"/missing", "/dropped"}) {
        QUrl url = server.url(path);
        url.setUserName("reader");
        url.setPassword("s3cr3t");
        DestinationFile target;
        FileDownloader downloader(&authenticator, nullptr);
        const Downloaded result = downloadInto(downloader, url, target.file());
        ASSERT_TRUE(result.finished);
        ASSERT_TRUE(result.finished->error);
        EXPECT_FALSE(result.finished->error->message.contains("s3cr3t")) << result.finished->error->message.toStdString();
    }
    EXPECT_TRUE(log.contains("Downloading"));
    EXPECT_TRUE(log.contains("Retrying"));
    EXPECT_FALSE(log.contains("s3cr3t")) << log.messages().join('\n').toStdString();
    EXPECT_FALSE(log.contains("reader")) << log.messages().join('\n').toStdString();
    // Taking the password out raises no complaint of its own.
    EXPECT_FALSE(log.contains("QUrl:")) << log.messages().join('\n').toStdString();
}

TEST(FileDownloaderDeathTest, ADestroyedAuthenticatorEndsTheProcess)
{
    EXPECT_DEATH(
        {
            LoopbackServer server;
            server.requireBasicAuth("/file", "user", "pw", "Repository");
            auto authenticator = std::make_unique<ScriptedAuthenticator>();
            FileDownloader downloader(authenticator.get(), nullptr);
            authenticator.reset();
            DestinationFile target;
            downloadInto(downloader, server.url("/file"), target.file());
        },
        "Authenticator must outlive the FileDownloader or its owner object.");
}

} // namespace
} // namespace zentor::test
