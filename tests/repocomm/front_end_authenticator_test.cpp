/*
 * Tests how the authenticator turns a server's login request (a QAuthenticator) into user-name and
 * password questions on a FakeInputOutput, and how downloads through PackageDownloader fare with
 * it. Each test scripts the fake with answers that are ready at once, deferred, abandoned or late,
 * and WhenQuestionOpens acts from the waiting event loop once a question is open, so a test can
 * answer, abort, cancel or destroy things mid-wait. The download tests put a LoopbackServer behind
 * basic auth and check results, file contents and request counts. StoredLoginDownloadTest adds a
 * credentials file and logins given for the run, and checks which source answers first.
 */
#include "download_fixture.h"
#include "fake_input_output.h"
#include "loopback_server.h"

#include "repocomm/front_end_authenticator.h"
#include "repocomm/package_downloader.h"

#include <QAuthenticator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace zentor::test {
namespace {

using zentor::RepositoryCredentials;
using repocomm::DownloadOperation;
using repocomm::Error;
using repocomm::PackageDownloader;
using repocomm::error::ErrorCode;
using Action = repocomm::Authenticator::Action;

// The failure of a login given up where none is stored for the URL.
Error givenUpWithoutStoredLogin(const QUrl& url)
{
    // Results are compared with this by equality, so the text must match the authenticator's
    // message exactly: the full URL first, then only its authority inside the suggested set-config
    // command.
    return Error(ErrorCode::InvalidCredentials,
                 "Invalid credentials. The server of " + url.toString()
                     + " asks for a login and none is stored: set one with \"set-config RepositoryUrl http://"
                       "USER:PASSWORD@"
                     + url.authority() + "/…\", the repository's URL with the login");
}

// Runs the action once a question stands open, from the event loop that the
// authenticator runs while it waits.
class WhenQuestionOpens {
public:
    // Polls every millisecond. The first tick that finds an open question stops the timer and runs
    // the action, so the action runs at most once. The io object is captured by reference and must
    // outlive this object; destroying the object destroys the timer, which ends the polling if no
    // question ever opens.
    WhenQuestionOpens(FakeInputOutput& io, std::function<void()> action) : action(std::move(action))
    {
        QObject::connect(&timer, &QTimer::timeout, [this, &io] {
            if (io.openQuestionCount() == 0)
                return;
            // Stopped before the action runs, since the action may spin the event loop, which
            // would otherwise deliver further ticks and run it again.
            timer.stop();
            this->action();
        });
        timer.start(1);
    }

private:
    QTimer timer;
    // Held by value because callers pass lambdas that are temporaries.
    std::function<void()> action;
};

// One scripted exchange. presetUser is the user already on the request; answers are queued in
// order, with nullopt meaning a prompt left without an answer; user and password are what the
// request must hold afterwards; questions are the fake's operation names in the order they were
// asked.
struct AnswerCase {
    const char* name;
    QString presetUser;
    QVector<std::optional<QString>> answers;
    Action expected;
    QString user;
    QString password;
    QStringList questions;
};

TEST(FrontEndAuthenticator, TheAnswersDecideWhetherTheRequestGoesOn)
{
    const AnswerCase cases[] = {
        {.name = "user and password", .presetUser = "", .answers = {"alice", "pw"}, .expected = Action::Continue,
         .user = "alice", .password = "pw", .questions = {"askUsername", "askPassword"}},
        {.name = "empty user", .presetUser = "", .answers = {"", "pw"}, .expected = Action::Cancel, .user = "",
         .password = "", .questions = {"askUsername"}},
        {.name = "user prompt abandoned", .presetUser = "", .answers = {std::nullopt}, .expected = Action::Cancel,
         .user = "", .password = "", .questions = {"askUsername"}},
        {.name = "empty password", .presetUser = "", .answers = {"alice", ""}, .expected = Action::Continue,
         .user = "alice", .password = "", .questions = {"askUsername", "askPassword"}},
        // Nothing is filled in unless both answers are in: the network layer
        // would send a half-given login.
        {.name = "password abandoned", .presetUser = "", .answers = {"alice", std::nullopt},
         .expected = Action::Cancel, .user = "", .password = "", .questions = {"askUsername", "askPassword"}},
        {.name = "user already set", .presetUser = "bob", .answers = {"pw"}, .expected = Action::Continue,
         .user = "bob", .password = "pw", .questions = {"askPassword"}},
    };
    for (const AnswerCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto io = std::make_shared<FakeInputOutput>();
        // nullopt becomes queueNoAnswer, an abandoned prompt, which is not the same as an empty
        // text.
        for (const std::optional<QString>& answer : testCase.answers) {
            if (answer)
                io->queueAnswer(*answer);
            else
                io->queueNoAnswer();
        }
        Authenticator authenticator(io);
        QAuthenticator request;
        // The realm is passed on as a question argument, checked below for both prompts.
        request.setRealm("Repository");
        request.setUser(testCase.presetUser);
        EXPECT_EQ(authenticator.authenticate(&request), testCase.expected);
        EXPECT_EQ(request.user(), testCase.user);
        EXPECT_EQ(request.password(), testCase.password);
        EXPECT_EQ(io->operations(), testCase.questions);
        if (testCase.questions.contains("askUsername")) {
            EXPECT_EQ(io->argumentsOf("askUsername").value(0), QStringList{"Repository"});
        }
        if (testCase.questions.contains("askPassword")) {
            // The password prompt names the user it asks for. For "user and password" that is the
            // first answer, giving {"alice", "Repository"}; for "user already set" it is the
            // preset, giving {"bob", "Repository"}. value(0) on an empty answer list would give an
            // empty optional, hence value_or.
            const QString givenUser =
                testCase.presetUser.isEmpty() ? testCase.answers.value(0).value_or("") : testCase.presetUser;
            EXPECT_EQ(io->argumentsOf("askPassword").value(0), (QStringList{givenUser, "Repository"}));
        }
    }
}

// The server asks again, with the refused credentials still filled in.
TEST(FrontEndAuthenticator, ARefusedPasswordIsNotSentAgain)
{
    struct Case {
        QString answer;
        Action expected;
    };
    // The request already holds alice/pw, so only the password is asked for. Answering "pw"
    // repeats the refused password and cancels; "other" differs and continues.
    for (const Case& testCase : {Case{"pw", Action::Cancel}, Case{"other", Action::Continue}}) {
        SCOPED_TRACE(testCase.answer.toStdString());
        auto io = std::make_shared<FakeInputOutput>();
        io->queueAnswer(testCase.answer);
        Authenticator authenticator(io);
        QAuthenticator request;
        request.setUser("alice");
        request.setPassword("pw");
        EXPECT_EQ(authenticator.authenticate(&request), testCase.expected);
        EXPECT_EQ(io->operations(), QStringList{"askPassword"});
    }
}

// The answer comes after the authenticator found the question open and before
// it starts to wait: the wait must not miss it.
TEST(FrontEndAuthenticator, AnAnswerThatComesJustBeforeTheWaitEndsIt)
{
    struct Case {
        const char* name;
        bool userLate;
        bool passwordLate;
    };
    // Each case names which answers arrive late: user name only, password only, or both.
    for (const Case& testCase : {Case{"user name", true, false}, Case{"password", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(testCase.name);
        auto io = std::make_shared<FakeInputOutput>();
        testCase.userLate ? io->queueAnswerAfterReadinessCheck("alice") : io->queueAnswer("alice");
        testCase.passwordLate ? io->queueAnswerAfterReadinessCheck("pw") : io->queueAnswer("pw");
        Authenticator authenticator(io);
        QAuthenticator request;
        // A wait that missed its answer would hang; this ends it as a failure.
        bool hung = false;
        QTimer watchdog;
        // After 5000 ms the watchdog flags a hang and cancels, so a missed answer fails the test
        // instead of blocking it.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            hung = true;
            authenticator.cancelAuthentication(&request);
        });
        watchdog.start(5000);
        // authenticate blocks here while running its event loop, which is what lets the watchdog
        // timer fire during the call.
        EXPECT_EQ(authenticator.authenticate(&request), Action::Continue);
        EXPECT_FALSE(hung);
        EXPECT_EQ(request.user(), "alice");
        EXPECT_EQ(request.password(), "pw");
    }
}

TEST(FrontEndAuthenticator, AnswersArriveWhileItWaits)
{
    auto io = std::make_shared<FakeInputOutput>();
    // Two deferred answers stay pending until answerOpenQuestion delivers them, one for the user
    // name and one for the password.
    io->queueDeferredAnswer();
    io->queueDeferredAnswer();
    Authenticator authenticator(io);
    // The user name comes through the event loop, the password from another
    // thread, as the JSON front end's reader delivers it.
    std::thread reader;
    WhenQuestionOpens userAnswer(*io, [&] {
        io->answerOpenQuestion(QString("alice"));
        // The thread is started from a later event-loop turn, not from inside this handler. A
        // joinable std::thread terminates the program when it is destroyed, so it is joined once
        // authenticate returns.
        QTimer::singleShot(0, [&] { reader = std::thread([&] { io->answerOpenQuestion(QString("pw")); }); });
    });
    QAuthenticator request;
    const Action action = authenticator.authenticate(&request);
    reader.join();
    EXPECT_EQ(action, Action::Continue);
    EXPECT_EQ(request.user(), "alice");
    EXPECT_EQ(request.password(), "pw");
}

TEST(FrontEndAuthenticator, TheWaitEndsWithoutAnAnswer)
{
    struct Case {
        const char* name;
        // The authenticator goes in as a unique_ptr so that one case can destroy it while
        // authenticate is still running on it.
        std::function<void(FakeInputOutput&, std::unique_ptr<Authenticator>&, QAuthenticator&)> interrupt;
    };
    const Case cases[] = {
        {.name = "front end abort",
         .interrupt = [](FakeInputOutput& io, auto&, QAuthenticator&) { io.requestAbort(); }},
        {.name = "cancelled by the downloader",
         .interrupt =
             [](FakeInputOutput&, auto& authenticator, QAuthenticator& request) {
                 authenticator->cancelAuthentication(&request);
             }},
        {.name = "authenticator destroyed",
         .interrupt = [](FakeInputOutput&, auto& authenticator, QAuthenticator&) { authenticator.reset(); }},
        {.name = "question completes empty",
         .interrupt = [](FakeInputOutput& io, auto&, QAuthenticator&) { io.answerOpenQuestion(std::nullopt); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto io = std::make_shared<FakeInputOutput>();
        // Called in every case, although only the front end abort case calls requestAbort.
        io->subscribeAbort();
        io->queueDeferredAnswer();
        auto authenticator = std::make_unique<Authenticator>(io);
        QAuthenticator request;
        WhenQuestionOpens interrupt(*io, [&] { testCase.interrupt(*io, authenticator, request); });
        // authenticate is called through this raw pointer because the "authenticator destroyed"
        // case nulls the unique_ptr mid-call.
        Authenticator* raw = authenticator.get();
        EXPECT_EQ(raw->authenticate(&request), Action::Cancel);
        // Every case ends at the user-name question: it is asked once, no password is asked, and
        // the request keeps no user.
        EXPECT_EQ(io->argumentsOf("askUsername").size(), 1);
        EXPECT_TRUE(io->argumentsOf("askPassword").isEmpty());
        EXPECT_TRUE(request.user().isEmpty());
    }
}

// Declaration order matters. io comes before authenticator, which takes it, and authenticator
// comes before downloader, which takes its address. Members are destroyed in reverse order, so the
// downloader goes first.
class AuthenticatedDownloadTest : public ::testing::Test {
protected:
    AuthenticatedDownloadTest()
    {
        server.serveBytes("/pkg.zentor", "package bytes");
        server.requireBasicAuth("/pkg.zentor", "alice", "pw", "Repository");
    }

    // Starts the download, optionally sets up an action for when a question opens, waits up to
    // eventTimeoutMs for finished, and returns the result, which is nullopt on success.
    std::optional<Error> download(std::function<void(DownloadOperation&)> whenAsked = {})
    {
        const std::unique_ptr<DownloadOperation> operation =
            downloader->download(server.url("/pkg.zentor"), &destination.file());
        QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
        // Declared after the operation and the spy, so it is destroyed first and its reference
        // captures never outlive what they point at.
        std::optional<WhenQuestionOpens> trigger;
        if (whenAsked)
            trigger.emplace(*io, [&] { whenAsked(*operation); });
        EXPECT_TRUE(finishedSpy.wait(eventTimeoutMs));
        return operation->getResult();
    }

    LoopbackServer server;
    std::shared_ptr<FakeInputOutput> io = std::make_shared<FakeInputOutput>();
    Authenticator authenticator{io};
    std::unique_ptr<PackageDownloader> downloader = std::make_unique<PackageDownloader>(&authenticator);
    DestinationFile destination;
};

TEST_F(AuthenticatedDownloadTest, CredentialsFromTheUserLetTheDownloadGoOn)
{
    io->queueAnswer("alice");
    io->queueAnswer("pw");
    EXPECT_EQ(download(), std::nullopt);
    EXPECT_EQ(destination.contents(), "package bytes");
    // Two requests: the first without credentials draws the challenge, the second carries the
    // user's login.
    EXPECT_EQ(server.requestCount("/pkg.zentor"), 2);
    EXPECT_EQ(io->argumentsOf("askUsername"), QVector<QStringList>{{"Repository"}});
}

TEST_F(AuthenticatedDownloadTest, NoCredentialsFailTheDownload)
{
    // With nothing queued, the user-name prompt goes unanswered and the download fails with the
    // no-stored-login message.
    EXPECT_EQ(download(), givenUpWithoutStoredLogin(server.url("/pkg.zentor")));
    EXPECT_TRUE(destination.contents().isEmpty());
}

// A console at its end of input answers every password prompt with an empty
// text; the prompt must not come back forever.
TEST_F(AuthenticatedDownloadTest, ARefusedPasswordAtTheEndOfInputGivesUp)
{
    io->queueAnswer("alice");
    io->queueAnswer("wrong");
    for (int answer = 0; answer < 10; ++answer)
        io->queueAnswer("");
    // Three password prompts in all. "wrong" is sent and refused; the first empty answer differs
    // from it and is sent and refused; the second empty answer repeats the refused one, so the
    // request is cancelled, as in ARefusedPasswordIsNotSentAgain. Seven queued answers are left
    // unused.
    EXPECT_EQ(download(), Error(ErrorCode::InvalidCredentials, "Invalid credentials"));
    EXPECT_EQ(io->argumentsOf("askUsername").size(), 1);
    EXPECT_EQ(io->argumentsOf("askPassword"), (QVector<QStringList>(3, {"alice", "Repository"})));
}

TEST_F(AuthenticatedDownloadTest, AnAbortEndsTheDownloadWhileTheUserIsAsked)
{
    io->queueDeferredAnswer();
    EXPECT_EQ(download([](DownloadOperation& operation) { operation.abort(); }),
              Error(ErrorCode::OperationCancelled, "Abort requested"));
    // Aborting the download ends it but leaves the user-name question open on the front end.
    EXPECT_EQ(io->openQuestionCount(), 1);
}

// Stopped at the password prompt: the user name given before must not go
// out with an empty password, nor anything else.
TEST(AuthenticatedDownload, ALoginGivenUpHalfwaySendsNothingMore)
{
    struct Case {
        const char* name;
        std::function<void(FakeInputOutput&, DownloadOperation&)> giveUp;
        // The login given up: the user name alone is no login given.
        bool givenUp;
    };
    const Case cases[] = {
        {.name = "prompt abandoned",
         .giveUp = [](FakeInputOutput& io, DownloadOperation&) { io.answerOpenQuestion(std::nullopt); },
         .givenUp = true},
        {.name = "front end abort", .giveUp = [](FakeInputOutput& io, DownloadOperation&) { io.requestAbort(); },
         .givenUp = true},
        {.name = "download aborted",
         .giveUp = [](FakeInputOutput&, DownloadOperation& operation) { operation.abort(); },
         .givenUp = false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const LogCapture log;
        LoopbackServer server;
        server.serveBytes("/file", "package bytes");
        server.requireBasicAuth("/file", "alice", "pw", "Repository");
        auto io = std::make_shared<FakeInputOutput>();
        io->subscribeAbort();
        // The user name is answered at once and the password is deferred, so giveUp runs while the
        // password question is open.
        io->queueAnswer("alice");
        io->queueDeferredAnswer();
        Authenticator authenticator(io);
        PackageDownloader downloader(&authenticator);
        DestinationFile destination;
        const std::unique_ptr<DownloadOperation> operation = downloader.download(server.url("/file"), &destination.file());
        QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
        WhenQuestionOpens giveUp(*io, [&] { testCase.giveUp(*io, *operation); });
        ASSERT_TRUE(finishedSpy.wait(eventTimeoutMs));
        EXPECT_EQ(operation->getResult(), testCase.givenUp ? givenUpWithoutStoredLogin(server.url("/file"))
                                                           : Error(ErrorCode::OperationCancelled, "Abort requested"));
        EXPECT_EQ(io->argumentsOf("askPassword"), (QVector<QStringList>{{"alice", "Repository"}}));
        // Uses the log captured from the start of the case together with the server's record.
        expectNothingSentAgain(server, log);
    }
}

// A repository's file that takes a login, and a credentials file beside.
class StoredLoginDownloadTest : public ::testing::Test {
protected:
    StoredLoginDownloadTest()
    {
        server.serveBytes("/repo/pkg.zentor", "package bytes");
        server.requireBasicAuth("/repo/pkg.zentor", "alice", "pw", "Repository");
    }

    // Records alice with the given password for the /repo/ prefix while holding the file's lock; a
    // failed lock or record fails the test.
    void storeLogin(const QString& password) const
    {
        const RepositoryCredentials credentials(path);
        const auto lock = credentials.lock();
        ASSERT_TRUE(lock && credentials.record(*lock, {{server.url("/repo/"), {.user = "alice", .password = password}}}, {}));
    }

    std::optional<Error> download(Authenticator& authenticator)
    {
        // A new one each time: the network layer remembers a login it was given.
        PackageDownloader downloader(&authenticator);
        DestinationFile destination;
        const std::unique_ptr<DownloadOperation> operation =
            downloader.download(server.url("/repo/pkg.zentor"), &destination.file());
        QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
        EXPECT_TRUE(finishedSpy.wait(eventTimeoutMs));
        return operation->getResult();
    }

    LoopbackServer server;
    // Declared before path, which is built from it; members are initialised in declaration order.
    const QTemporaryDir folder;
    const QString path = folder.filePath("zentor.credentials");
};

// The credentials file answers for its repository before anyone is asked; a
// file that cannot be used is reported and leaves the questions to the user.
TEST_F(StoredLoginDownloadTest, TheCredentialsFileAnswersBeforeTheUser)
{
    storeLogin("pw");
    auto io = std::make_shared<FakeInputOutput>();
    Authenticator authenticator(io, path);

    EXPECT_EQ(download(authenticator), std::nullopt);
    EXPECT_TRUE(io->operations().isEmpty());

    // Swaps the file for a link to it with the same contents. The same authenticator now logs the
    // link and asks the user, so the file is checked again when the next login is needed.
    ASSERT_TRUE(QFile::rename(path, folder.filePath("real")));
    ASSERT_TRUE(QFile::link(folder.filePath("real"), path));
    io->queueAnswer("alice");
    io->queueAnswer("pw");
    const LogCapture log;
    EXPECT_EQ(download(authenticator), std::nullopt);
    EXPECT_EQ(io->operations(), QStringList({"askUsername", "askPassword"}));
    EXPECT_TRUE(log.contains("Stored logins are not used: " + path + " is a link."));
}

// A login that the user gives up where none is stored, or where the
// credentials file cannot be used, fails with why, after "Invalid
// credentials".
TEST_F(StoredLoginDownloadTest, AGivenUpLoginSaysWhyNoStoredLoginServed)
{
    // Shadows the member server, which is therefore reached through this->.
    const QString server = this->server.url("/").authority();
    const QString whatToDo = ". No login is taken from it or kept in it until it is mended or moved away";
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString failure; // its start
    } cases[] = {
        {.name = "none stored", .prepare = [] {},
         .failure = "Invalid credentials. The server of http://" + server
                    + "/repo/pkg.zentor asks for a login and none is stored: set one with \"set-config "
                      "RepositoryUrl http://USER:PASSWORD@"
                    + server + "/…\", the repository's URL with the login"},
        {.name = "a link", .prepare = [this] { ASSERT_TRUE(QFile::link(folder.filePath("elsewhere"), path)); },
         .failure = "Invalid credentials. The credentials file is not used: " + path + " is a link" + whatToDo},
        {.name = "not JSON",
         .prepare =
             [this] {
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("machine host login alice") > 0);
                 ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
             },
         .failure = "Invalid credentials. The credentials file is not used: " + path + " is not a credentials file: "},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Clears what the previous case left at the path before preparing this one.
        QFile::remove(path);
        each.prepare();
        auto io = std::make_shared<FakeInputOutput>();
        // The user abandons the user-name prompt, so the failure comes from the stored-login side.
        io->queueNoAnswer();
        Authenticator authenticator(io, path);

        const std::optional<Error> failure = download(authenticator);

        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, ErrorCode::InvalidCredentials);
        // Matched by prefix, since the "not JSON" message goes on with details past the colon.
        EXPECT_TRUE(failure->message.startsWith(each.failure)) << failure->message.toStdString();
        EXPECT_FALSE(failure->message.endsWith('.')) << failure->message.toStdString();
    }
}

// A login given for the run answers for its repository before the credentials
// file and the user; for a URL outside its repository the file answers.
TEST_F(StoredLoginDownloadTest, ALoginGivenForTheRunAnswersFirst)
{
    // The stored password is wrong, so wherever the file answers, the server refuses it and only
    // the password is asked for afterwards.
    storeLogin("stale");
    // Builds a URL for the given folder with alice and the given password, with an optional scheme
    // override.
    const auto withLogin = [this](const char* folder, const char* password, const char* scheme = "http") {
        QUrl url = server.url(folder);
        url.setScheme(scheme);
        url.setUserName("alice");
        url.setPassword(password);
        return url;
    };
    const struct {
        const char* name;
        QVector<QUrl> given;
        std::optional<Error> expected;
        QStringList questions; // the stored login is refused: only the password is asked for
    } cases[] = {
        {.name = "its repository",
         .given = {withLogin("/other/", "x"), withLogin("/repo/", "pw")},
         .expected = std::nullopt,
         .questions = {}},
        {.name = "outside its repository",
         .given = {withLogin("/repo/pool/", "pw"), withLogin("/repo/", "pw", "https")},
         .expected = Error(ErrorCode::InvalidCredentials, "Invalid credentials"),
         .questions = {"askPassword"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto io = std::make_shared<FakeInputOutput>();
        Authenticator authenticator(io, path);
        authenticator.setLoginsForThisRun(zentor::RepositoryLogins(each.given));
        EXPECT_EQ(download(authenticator), each.expected);
        EXPECT_EQ(io->operations(), each.questions);
    }
}

TEST_F(AuthenticatedDownloadTest, AFrontEndAbortEndsTheQuestion)
{
    io->subscribeAbort();
    io->queueDeferredAnswer();
    // Unlike aborting the download itself, a front end abort counts as a login given up and yields
    // the no-stored-login message.
    EXPECT_EQ(download([this](DownloadOperation&) { io->requestAbort(); }),
              givenUpWithoutStoredLogin(server.url("/pkg.zentor")));
}

TEST_F(AuthenticatedDownloadTest, TheDownloaderMayBeDestroyedWhileTheUserIsAsked)
{
    io->queueDeferredAnswer();
    const std::unique_ptr<DownloadOperation> operation =
        downloader->download(server.url("/pkg.zentor"), &destination.file());
    QSignalSpy finishedSpy(operation.get(), &DownloadOperation::finished);
    bool destroyed = false;
    // Destroys the downloader from the event loop that the authenticator is running while it
    // waits.
    WhenQuestionOpens destroy(*io, [&] {
        downloader.reset();
        destroyed = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed; }, eventTimeoutMs));
    // The network layer's frames unwind and the orphaned manager goes away.
    QCoreApplication::processEvents();
    // Deferred deletions are delivered explicitly so that the orphaned manager is destroyed before
    // the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The operation outlives its downloader and never finishes: finished is not emitted and its
    // status stays InProcess.
    EXPECT_TRUE(finishedSpy.isEmpty());
    EXPECT_EQ(operation->getStatus(), repocomm::status::OperationStatus::InProcess);
}

} // namespace
} // namespace zentor::test
