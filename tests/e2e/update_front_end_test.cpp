#include "e2e_support.h"
#include "qt_printers.h"
#include "repository_suite.h"
#include "runner/sanitizer_reports.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// update against repositories that want a login, with the test as the JSON
// front end on real pipes.
namespace zentor::support {
namespace {

// A run silent this long is hung, not slow on a busy machine.
constexpr int hangLimitMs = 60'000;

QByteArray replyLine(int id, const QString& text)
{
    return QJsonDocument(QJsonObject{{"reply", QJsonObject{{"id", id}, {"text", text}}}}).toJson(QJsonDocument::Compact)
        + '\n';
}

struct FrontEndRun {
    bool hung = false;
    int exitCode = -1;
    QVector<QJsonObject> messages;
    QString standardError;

    int questionCount() const
    {
        return static_cast<int>(std::count_if(messages.cbegin(), messages.cend(), [](const QJsonObject& message) {
            return message["method"] == "input" && message["data"].toObject()["id"].toInt() != 0;
        }));
    }
};

// What the front end says to a question ("data" of the message); no value
// closes standard input instead, as a front end that goes away does.
using Answerer = std::function<std::optional<QString>(const QJsonObject& question)>;

// Runs the program with the test as its front end: the bytes written ahead go
// to its standard input at once, and each question is answered the moment its
// line is read.
FrontEndRun runWithFrontEnd(const ZentorRunner& runner, const QStringList& arguments, const QByteArray& writtenAhead,
                            const Answerer& answer)
{
    const SanitizerReports reportsBeforeStart;
    QProcess process;
    process.setProcessEnvironment(runner.environment());
    process.setWorkingDirectory(runner.workingDirectory());
    process.start(ZentorRunner::programPath(), arguments);
    FrontEndRun run;
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "the program did not start";
        return run;
    }
    process.write(writtenAhead);
    bool inputOpen = true;
    const auto takeLines = [&] {
        while (process.canReadLine()) {
            const QJsonObject message = QJsonDocument::fromJson(process.readLine()).object();
            run.messages.append(message);
            const QJsonObject question = message["data"].toObject();
            if (!answer || !inputOpen || message["method"] != "input" || question["id"].toInt() == 0)
                continue;
            if (const std::optional<QString> text = answer(question)) {
                process.write(replyLine(question["id"].toInt(), *text));
            } else {
                process.closeWriteChannel();
                inputOpen = false;
            }
        }
    };
    while (process.state() != QProcess::NotRunning) {
        takeLines();
        if (!process.waitForReadyRead(hangLimitMs) && process.state() != QProcess::NotRunning) {
            run.hung = true;
            process.kill();
            process.waitForFinished();
        }
    }
    takeLines();
    run.exitCode = process.exitCode();
    run.standardError = QString::fromUtf8(process.readAllStandardError());
    reportsBeforeStart.check();
    return run;
}

class UpdateWithLogin : public ::testing::Test {
protected:
    UpdateWithLogin()
    {
        server->withServer([](test::LoopbackServer& loopback) {
            loopback.requireBasicAuth("/main/zentor-metadata.json", "alice", "secret", "Main");
            loopback.requireBasicAuth("/extra/zentor-metadata.json", "alice", "secret", "Extra");
        });
        installation.initWithRepositories({server->url("/main/").toString(), server->url("/extra/").toString()});
    }

    QStringList update() const { return installation.at({"--format", "json", "update"}); }

    // Every request so far, by path, with whether it carried credentials.
    QStringList requests() const
    {
        QStringList seen;
        server->withServer([&seen](test::LoopbackServer& loopback) {
            for (const test::HttpRequest& request : loopback.requests())
                seen << request.path + (request.header("Authorization").isEmpty() ? "" : " with credentials");
        });
        return seen;
    }

    ZentorRunner runner;
    std::unique_ptr<test::BackgroundServer> server = startRepositories();
    RepositoryInstallation installation{runner};
};

const Answerer answerEverything = [](const QJsonObject& question) -> std::optional<QString> {
    return question["type"] == "password" ? "secret" : "alice";
};

// The answers reach the program at once, or are in the pipe before the
// questions: the order of answer and wait differs from run to run, and no
// order may leave the program waiting.
TEST_F(UpdateWithLogin, AFrontEndThatAnswersAtOnceNeverHangsIt)
{
    struct Case {
        const char* name;
        QByteArray writtenAhead;
        Answerer answer;
    };
    // Written ahead, the answers cannot know which question gets which id:
    // both repositories take the same text as user name and password.
    server->withServer([](test::LoopbackServer& loopback) {
        loopback.requireBasicAuth("/main/zentor-metadata.json", "alice", "alice", "Main");
        loopback.requireBasicAuth("/extra/zentor-metadata.json", "alice", "alice", "Extra");
    });
    QByteArray ahead;
    for (int id = 1043; id <= 1046; ++id)
        ahead += replyLine(id, "alice");
    const Case cases[] = {
        {.name = "answered at once", .writtenAhead = {}, .answer = [](const QJsonObject&) { return QString("alice"); }},
        {.name = "written ahead", .writtenAhead = ahead, .answer = {}},
    };
    constexpr int runs = 10;
    for (const Case& testCase : cases) {
        for (int run = 0; run < runs; ++run) {
            SCOPED_TRACE(QStringLiteral("%1, run %2").arg(testCase.name).arg(run).toStdString());
            const FrontEndRun result = runWithFrontEnd(runner, update(), testCase.writtenAhead, testCase.answer);
            ASSERT_FALSE(result.hung) << result.standardError.toStdString();
            EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
            EXPECT_EQ(result.questionCount(), 4);
        }
    }
    EXPECT_TRUE(installation.offeredPackages().contains("extra 1.0.0 any extra.zentor"));
    EXPECT_TRUE(installation.offeredPackages().contains("app 2.0.0 any app-2.0.0.zentor"));
}

// The front end goes away at a password prompt: the user name given for that
// login must not go out with an empty password, nor anything else, and the
// list of the last update stays.
TEST_F(UpdateWithLogin, ALoginGivenUpAtThePasswordPromptSendsNothingMore)
{
    const FrontEndRun first = runWithFrontEnd(runner, update(), {}, answerEverything);
    ASSERT_EQ(first.exitCode, 0) << first.standardError.toStdString();
    const QStringList offered = installation.offeredPackages();
    const qsizetype before = requests().size();

    const FrontEndRun result = runWithFrontEnd(runner, update(), {}, [](const QJsonObject& question) {
        return question["type"] == "password" ? std::nullopt : std::optional<QString>("alice");
    });
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 1);
    for (const char* path : {"/main/zentor-metadata.json", "/extra/zentor-metadata.json"}) {
        const QString givenUp = givenUpWithoutStoredLogin(server->url(path)) + ".";
        EXPECT_EQ(result.messages.count(jsonComment(givenUp, true)), 1) << givenUp.toStdString();
    }
    QStringList expected{"/main/zentor-metadata.json", "/extra/zentor-metadata.json"};
    QStringList sent = requests().mid(before);
    std::sort(expected.begin(), expected.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expected);
    EXPECT_FALSE(result.standardError.contains("Internal problem")) << result.standardError.toStdString();
    EXPECT_EQ(installation.offeredPackages(), offered);
}

} // namespace
} // namespace zentor::support
