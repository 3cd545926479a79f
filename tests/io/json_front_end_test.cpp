#include "driver_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList json(const QStringList& steps)
{
    return QStringList{"json"} + steps;
}

QString question(int id, const QString& prompt, const QString& type)
{
    return QStringLiteral(R"({"data":{"id":%1,"prompt":"%2","type":"%3"},"method":"input"})").arg(id).arg(prompt, type);
}

// A repeated percentage tells a front end nothing new, so it is not sent again.
TEST(JsonFrontEnd, ProgressIsSentOnlyWhenItsValueChanges)
{
    DriverProcess driver(json({"progress", "55", "progress", "55", "comment", "c", "progress", "55", "progress", "56"}));
    for (const char* line : {R"({"data":{"percents":55},"method":"progress"})",
                                R"({"data":{"comment":"c","severity":"comment"},"method":"comment"})",
                                R"({"data":{"percents":56},"method":"progress"})"})
        EXPECT_EQ(driver.readLine(), line);
    ASSERT_TRUE(driver.finish());
    EXPECT_TRUE(driver.remainingOutput().isEmpty());
}

QByteArray reply(int id, const QString& text)
{
    return QStringLiteral(R"({"reply":{"id":%1,"text":"%2"}})").arg(id).arg(text).toUtf8() + '\n';
}

TEST(JsonFrontEnd, WritesEveryMessageAsOneCompactLine)
{
    DriverProcess driver(json({"comment", "hello", "warning", "careful", "pair", "first", "<null>",
                               "list", "names", "2", "a", "b", "list", "none", "0", "progress", "150",
                               "table", "<null>", "0", "table", "Sizes", "2", "k1", "v1", "k2", "v2",
                               "reboot", "repeat"}));
    const QStringList expected{
        R"({"data":{"comment":"hello","severity":"comment"},"method":"comment"})",
        R"({"data":{"comment":"careful","severity":"warning"},"method":"comment"})",
        R"({"data":{"first":"first","second":""},"method":"comment-pair"})",
        R"({"data":{"first":"names","second":["a","b"]},"method":"comment-pair-stringlist"})",
        R"({"data":{"first":"none","second":[]},"method":"comment-pair-stringlist"})",
        R"({"data":{"percents":150},"method":"progress"})",
        R"({"data":{"table":[],"title":""},"method":"table"})",
        R"({"data":{"table":[{"key":"k1","value":"v1"},{"key":"k2","value":"v2"}],"title":"Sizes"},"method":"table"})",
        R"({"data":{},"method":"shut-off"})",
        R"({"data":{},"method":"command-repeat-request"})",
    };
    for (const QString& line : expected)
        EXPECT_EQ(driver.readLine(), line);
    ASSERT_TRUE(driver.finish());
    EXPECT_TRUE(driver.remainingOutput().isEmpty());
    EXPECT_TRUE(driver.errors().contains("repeat: true"));
}

// The driver blocks its main thread on each answer, as the HTTP authenticator
// does: the replies must get through without its event loop.
TEST(JsonFrontEnd, AnswersReachAMainThreadBlockedOnThem)
{
    DriverProcess driver(json({"ask-username", "", "ask-username", "repo", "ask-password", "anna", "",
                               "ask-password", "anna", "repo", "ask-locked", "0", "2", "[1] a.exe", "[2] b.exe",
                               "ask-locked", "1", "1", "[3] c.exe"}));
    const std::tuple<QString, QString, QString> questions[] = {
        {"Username", "username", "anna"},
        {"Username (in repo)", "username", " anna "},
        {"Password for anna", "password", "pw1"},
        {"Password for anna (in repo)", "password", "pw2"},
        {"[1] a.exe;[2] b.exe", "locked-files-workaround", "r"},
        {"[3] c.exe", "locked-files-workaround-reboot", "p"},
    };
    int id = 1043;
    for (const auto& [prompt, type, answer] : questions) {
        EXPECT_EQ(driver.readLine(), question(id, prompt, type));
        driver.write(reply(id++, answer));
    }
    ASSERT_TRUE(driver.finish());
    const QString errors = driver.errors();
    for (const char* answer : {"answer[]: anna", "answer[anna]: pw1", "answer[anna]: pw2",
                               "answer[locked]: r", "answer[locked]: p"})
        EXPECT_TRUE(errors.contains(answer)) << answer << "\n" << errors.toStdString();
    EXPECT_TRUE(errors.contains("answer[repo]:  anna ")) << "the answer is passed on unchanged";
}

TEST(JsonFrontEnd, RepliesOutOfOrderReachTheirQuestionsOnTheContextThread)
{
    DriverProcess driver(json({"async-username", "first", "async-username", "second", "wait-answers",
                               "ask-username", "last"}));
    EXPECT_EQ(driver.readLine(), question(1043, "Username (in first)", "username"));
    EXPECT_EQ(driver.readLine(), question(1044, "Username (in second)", "username"));
    driver.write(reply(1044, "b"));
    driver.write(reply(1043, "a"));
    EXPECT_EQ(driver.readLine(), question(1045, "Username (in last)", "username"));
    driver.write(reply(1043, "again"));
    driver.write(reply(1045, "c"));
    ASSERT_TRUE(driver.finish());

    const QString errors = driver.errors();
    EXPECT_LT(errors.indexOf("answer[second]: b"), errors.indexOf("answer[first]: a")) << errors.toStdString();
    EXPECT_GE(errors.indexOf("answer[second]: b"), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Received reply for unrequested id: 1043")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("answer[last]: c"));
    EXPECT_FALSE(errors.contains("@worker")) << "continuations with a context run on its thread";
}

TEST(JsonFrontEnd, RepliesThatArriveTogetherAreAllDelivered)
{
    DriverProcess driver(json({"async-username", "a", "async-username", "b", "async-username", "c", "wait-answers"}));
    for (int line = 0; line < 3; ++line)
        driver.readLine();
    // Two lines in one write, then two documents on one line.
    driver.write(reply(1043, "x") + reply(1044, "y"));
    driver.write(R"({"reply":{"id":1045,"text":"z"}}{"reply":{"id":1043,"text":"late"}})" "\n");
    ASSERT_TRUE(driver.finish());
    const QString errors = driver.errors();
    for (const char* answer : {"answer[a]: x", "answer[b]: y", "answer[c]: z", "unrequested id: 1043"})
        EXPECT_TRUE(errors.contains(answer)) << answer << "\n" << errors.toStdString();
}

// A front end may write its answers before it sees the questions. Each reply
// must wait in the pipe, or in the program, until its question is asked,
// however the reads and the notices of input fall between the questions.
TEST(JsonFrontEnd, RepliesWrittenAheadWaitForTheirQuestions)
{
    const QStringList steps{"async-username", "a", "wait-answers", "async-username", "b", "wait-answers",
                            "ask-password", "anna", "r", "async-username", "c", "async-username", "d",
                            "wait-answers"};
    const QByteArray replies =
        reply(1047, "D") + reply(1044, "B") + reply(1043, "A") + reply(1046, "C") + reply(1045, "pw");
    for (const bool abortSubscribed : {false, true}) {
        // The order in which the reader and the notices meet differs from run to run.
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(QStringLiteral("abort subscribed: %1, run %2").arg(abortSubscribed).arg(run).toStdString());
            DriverProcess driver(json((abortSubscribed ? QStringList{"subscribe-abort"} : QStringList{}) + steps));
            driver.write(replies);
            if (abortSubscribed) {
                EXPECT_EQ(driver.readLine(), R"({"data":{"id":0,"type":"abort-enable"},"method":"input"})");
            }
            EXPECT_EQ(driver.readLine(), question(1043, "Username (in a)", "username"));
            EXPECT_EQ(driver.readLine(), question(1044, "Username (in b)", "username"));
            EXPECT_EQ(driver.readLine(), question(1045, "Password for anna (in r)", "password"));
            EXPECT_EQ(driver.readLine(), question(1046, "Username (in c)", "username"));
            EXPECT_EQ(driver.readLine(), question(1047, "Username (in d)", "username"));
            ASSERT_TRUE(driver.finish());
            const QString errors = driver.errors();
            for (const char* answer : {"answer[a]: A", "answer[b]: B", "answer[anna]: pw", "answer[c]: C", "answer[d]: D"})
                EXPECT_TRUE(errors.contains(answer)) << answer << "\n" << errors.toStdString();
            EXPECT_FALSE(errors.contains("unrequested id")) << errors.toStdString();
        }
    }
}

// A reply never waits for the reader to work through a long line or a long
// unfinished document before it: the reader's cost grows with the input, not
// with its square.
TEST(JsonFrontEnd, ALongLineBeforeAReplyDoesNotHoldItBack)
{
    constexpr int size = 16 * 1024 * 1024;
    QByteArray manyLines = R"({"reply":{"id":1043,"text":")";
    for (int line = 0; line < size / 64; ++line)
        manyLines += QByteArray(63, 'x') + '\n';
    const std::pair<const char*, QByteArray> inputs[] = {
        {"garbage", QByteArray(size, 'x') + '\n'},
        {"an unterminated string", R"({"reply":{"id":1043,"text":")" + QByteArray(size, 'x') + '\n'},
        {"a document over many lines", manyLines},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        DriverProcess driver(json({"ask-username", "r"}));
        driver.readLine();
        QElapsedTimer timer;
        timer.start();
        driver.write(input + reply(1043, "after"));
        ASSERT_TRUE(driver.finish());
        EXPECT_TRUE(driver.errors().contains("answer[r]: after")) << driver.errors().left(2000).toStdString();
        // Well under a second on an idle machine, 5 s on one loaded three
        // times over; the quadratic reader took 18 s on the garbage line and
        // never finished the others. The figures belong to the benchmark.
        EXPECT_LT(timer.elapsed(), 15000);
    }
}

TEST(JsonFrontEnd, ReplySplitAcrossLinesIsJoined)
{
    DriverProcess driver(json({"ask-username", "r"}));
    driver.readLine();
    driver.write("{\"reply\":{\"id\":1043,\n");
    driver.write("\n"); // an empty line changes nothing
    driver.write("\"text\":\"joined\"}}\n");
    ASSERT_TRUE(driver.finish());
    EXPECT_TRUE(driver.errors().contains("answer[r]: joined")) << driver.errors().toStdString();
}

TEST(JsonFrontEnd, MalformedLinesAreDroppedAndLaterRepliesStillArrive)
{
    DriverProcess driver(json({"ask-username", "r", "ask-username", "s"}));
    driver.readLine();
    driver.write("garbage\n");
    driver.write(reply(1043, "after garbage"));
    driver.readLine();
    // An unfinished document left behind by a broken line must not swallow the next reply.
    driver.write("{\"reply\":\n");
    driver.write(reply(1044, "after fragment"));
    ASSERT_TRUE(driver.finish());
    const QString errors = driver.errors();
    EXPECT_TRUE(errors.contains("answer[r]: after garbage")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("answer[s]: after fragment")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Dropping input that is no JSON reply")) << errors.toStdString();
}

TEST(JsonFrontEnd, EndOfInputCompletesOpenAndLaterQuestionsWithoutValue)
{
    DriverProcess driver(json({"ask-username", "open", "ask-password", "anna", "later", "async-username", "async",
                               "wait-answers"}));
    driver.readLine();
    driver.closeInput();
    EXPECT_EQ(driver.readLine(), question(1044, "Password for anna (in later)", "password"));
    EXPECT_EQ(driver.readLine(), question(1045, "Username (in async)", "username"));
    ASSERT_TRUE(driver.finish());
    const QString errors = driver.errors();
    for (const char* answer : {"answer[open]: <none>", "answer[anna]: <none>", "answer[async]: <none>", "done"})
        EXPECT_TRUE(errors.contains(answer)) << answer << "\n" << errors.toStdString();
}

TEST(JsonFrontEnd, AbortReplyWhileSubscribedRaisesOneAbort)
{
    DriverProcess driver(json({"--debug", "reboot", "subscribe-abort", "wait-abort", "ask-username", "r"}));
    EXPECT_EQ(driver.readLine(), R"({"data":{},"method":"shut-off"})");
    EXPECT_EQ(driver.readLine(), R"({"data":{"id":0,"type":"abort-enable"},"method":"input"})");
    driver.write(R"({"reply":{"id":0,"text":"ignored"}})" "\n");
    EXPECT_EQ(driver.readLine(), R"({"data":{"id":0,"type":"abort-disable"},"method":"input"})");
    EXPECT_EQ(driver.readLine(), question(1043, "Username (in r)", "username"));
    // No longer subscribed: a reply without an id is an abort request nobody expects.
    driver.write(R"({"reply":{"text":"x"}})" "\n");
    driver.write(reply(1043, "u"));
    ASSERT_TRUE(driver.finish());
    const QString errors = driver.errors();
    EXPECT_EQ(errors.count("abort requested"), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("JSON IO is not subscribed to abort, reply is not expected.")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("answer[r]: u"));
}

TEST(JsonFrontEnd, AbortSubscriptionTwiceOrWithoutOneOnlyWarns)
{
    DriverProcess driver(json({"unsubscribe-abort", "subscribe-abort", "subscribe-abort", "unsubscribe-abort"}));
    EXPECT_EQ(driver.readLine(), R"({"data":{"id":0,"type":"abort-enable"},"method":"input"})");
    EXPECT_EQ(driver.readLine(), R"({"data":{"id":0,"type":"abort-disable"},"method":"input"})");
    ASSERT_TRUE(driver.finish());
    EXPECT_TRUE(driver.remainingOutput().isEmpty());
    const QString errors = driver.errors();
    EXPECT_TRUE(errors.contains("JSON IO is not subscribed to abort notification."));
    EXPECT_TRUE(errors.contains("JSON IO is already subscribed to abort notification."));
}

// The one dump log that a driver run left in "<base>/logs", which only its
// owner may read; empty, after a failure, without one.
QString dumpLogText(const QString& base)
{
    const QStringList dumps = QDir(base + "/logs").entryList({"json-*.log"}, QDir::Files);
    if (dumps.size() != 1) {
        ADD_FAILURE() << "dump logs: " << dumps.join(", ").toStdString();
        return {};
    }
    QFile dump(base + "/logs/" + dumps.first());
    EXPECT_EQ(QFileInfo(dump).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_TRUE(dump.open(QIODevice::ReadOnly));
    return QString::fromUtf8(dump.readAll());
}

// Written ahead, a password reply is read before anybody knows that it
// answers a password: its dump waits for its question.
TEST(JsonFrontEnd, DumpLogKeepsTheExchangeWithoutSecrets)
{
    for (const bool writtenAhead : {false, true}) {
        SCOPED_TRACE(writtenAhead ? "replies written ahead" : "replies after the questions");
        QTemporaryDir base;
        ASSERT_TRUE(QDir(base.path()).mkdir("logs"));
        const QStringList questions{"ask-password", "anna", "", "ask-username", ""};
        // Ahead: the abort at the end of the input holds the questions back
        // until both replies have been read.
        const QStringList waitForAbort{"subscribe-abort", "wait-abort"};
        DriverProcess driver(QStringList{"json", "--dump", base.path()} + (writtenAhead ? waitForAbort : QStringList{})
                             + questions);
        if (writtenAhead) {
            driver.write(reply(1043, "s3cret") + reply(1044, "anna") + reply(0, ""));
            for (int line = 0; line < 4; ++line)
                driver.readLine();
        } else {
            driver.readLine();
            driver.write(reply(1043, "s3cret"));
            driver.readLine();
            driver.write(reply(1044, "anna"));
        }
        ASSERT_TRUE(driver.finish());
        EXPECT_TRUE(driver.errors().contains("answer[anna]: s3cret"));

        const QString text = dumpLogText(base.path());
        EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();
        const qsizetype passwordQuestion = text.indexOf("\"prompt\": \"Password for anna\"");
        const qsizetype maskedReply =
            text.indexOf("<input> {\n    \"reply\": {\n        \"id\": 1043,\n        \"text\": \"********\"");
        const qsizetype usernameReply = text.indexOf("\"text\": \"anna\"");
        EXPECT_GE(passwordQuestion, 0) << text.toStdString();
        EXPECT_GT(maskedReply, passwordQuestion) << text.toStdString();
        EXPECT_GT(usernameReply, maskedReply) << "other answers are kept as sent\n" << text.toStdString();
    }
}

// A reply that answers no question the run asked may carry anything, a
// password meant for another question among it: the dump masks its text as
// it masks a password's, whether the reply is dropped at once or kept for a
// question that never comes. The answer to the question asked stays.
TEST(JsonFrontEnd, DumpLogMasksRepliesThatAnswerNoQuestionAsked)
{
    const struct {
        const char* what;
        QByteArray line;
        QString secret;
    } strays[] = {
        {.what = "an id below every question", .line = reply(7, "below-s3cret"), .secret = "below-s3cret"},
        {.what = "an id above the last question", .line = reply(1044, "above-s3cret"), .secret = "above-s3cret"},
        {.what = "that id once more", .line = reply(1044, "again-s3cret"), .secret = "again-s3cret"},
        {.what = "an id written as a text",
         .line = R"({"reply":{"id":"1043","text":"quoted-s3cret"}})" "\n",
         .secret = "quoted-s3cret"},
        {.what = "no id", .line = R"({"reply":{"text":"idless-s3cret"}})" "\n", .secret = "idless-s3cret"},
        {.what = "the abort id with no abort asked for", .line = reply(0, "abort-s3cret"), .secret = "abort-s3cret"},
    };
    QTemporaryDir base;
    ASSERT_TRUE(QDir(base.path()).mkdir("logs"));
    DriverProcess driver({"json", "--dump", base.path(), "ask-username", "r"});
    EXPECT_EQ(driver.readLine(), question(1043, "Username (in r)", "username"));
    // All are read while the question waits for its answer, which comes last.
    for (const auto& stray : strays)
        driver.write(stray.line);
    driver.write(reply(1043, "anna"));
    ASSERT_TRUE(driver.finish());
    EXPECT_TRUE(driver.errors().contains("answer[r]: anna")) << driver.errors().toStdString();

    const QString text = dumpLogText(base.path());
    for (const auto& stray : strays) {
        SCOPED_TRACE(stray.what);
        EXPECT_FALSE(text.contains(stray.secret)) << text.toStdString();
    }
    EXPECT_EQ(text.count("<input> "), int(std::size(strays)) + 1) << text.toStdString();
    EXPECT_EQ(text.count("\"text\": \"********\""), int(std::size(strays))) << text.toStdString();
    EXPECT_TRUE(text.contains("\"text\": \"anna\"")) << text.toStdString();
}

} // namespace
