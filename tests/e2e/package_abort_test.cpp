#include "package_postponement.h"

#include "case_name.h"
#include "file_holder.h"
#include "http_exchange.h"
#include "platform/tree_removal.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <functional>
#include <memory>

namespace zentor::support {
namespace {

// Where a run waits when the user stops it.
class PackageAbort : public PackageCommands, public ::testing::WithParamInterface<Stop> {
protected:
    // Runs the command, stops it once it waits where `waiting` says, lets it
    // go on with `afterStop`, and checks that nothing changed.
    void expectUnchangedAfterStop(const QStringList& arguments, const std::function<bool(InteractiveRun&)>& waiting,
                                  const std::function<void(InteractiveRun&)>& afterStop = {})
    {
        const Snapshot before = snapshot();
        auto run = start(arguments, formatFor(GetParam()));
        ASSERT_TRUE(waiting(*run));
        stopRun(*run, GetParam());
        if (afterStop)
            afterStop(*run);
        const RunResult result = run->finish();

        EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString() << result.standardError.toStdString();
        EXPECT_FALSE(result.crashed);
        EXPECT_EQ(differencesBesideIds(before, snapshot()), QStringList());
        EXPECT_EQ(temporaryEntries(), QStringList{});
        EXPECT_EQ(lastRun()["result"], "failure");
    }

    // The JSON front end's question, or the text front end's menu.
    bool waitForLockedFilesQuestion(InteractiveRun& run) const
    {
        if (GetParam() == Stop::Interrupt)
            return run.waitForText("p: Postpone the operation to after next reboot or restart").has_value();
        return lockedFilesQuestion(run).has_value();
    }

    // app 1.0.0 installed, 2.0.0 offered, and a program holding the installed
    // file: an upgrade asks about it.
    std::unique_ptr<test::FileHolder> upgradeOverAHeldFile()
    {
        publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
        if (zentor({"install", "app"}).exitCode != 0)
            return nullptr;
        publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
        return std::make_unique<test::FileHolder>(installPath("app/app.txt"));
    }

    // The program of an action goes on once the run has taken the request in.
    void releaseAfterTheAbort() const
    {
        ASSERT_TRUE(waitForLog("Abort requested."));
        releaseTool();
    }

    // The tool of app 1.0.0 that an upgrade removes blocks in its uninstall
    // action; app 2.0.0 is offered.
    void installAppWithBlockingUninstall()
    {
        publish(withTool({.name = "app",
                          .actionsJson = QStringLiteral(R"([{"action": "run-executable", "path": "InstallDirectory/app/tool.sh",
                                               "install-args": ["go"], "uninstall-args": ["block", "%1"]}])")
                                             .arg(toolFolder())
                                             .toUtf8()}));
        ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
        publish(withTool({.name = "app", .version = "2.0.0"}));
    }
};

TEST_P(PackageAbort, EndsAStalledDownload)
{
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app"}}});
    repository.scriptFile("app", "1.0.0", {test::HttpResponse::stalled(repository.file("app", "1.0.0"), 100)});

    expectUnchangedAfterStop({"install", "app"}, [this](InteractiveRun&) {
        return QTest::qWaitFor([this] { return repository.downloads("app", "1.0.0") > 0; }, 60'000);
    });
}

TEST_P(PackageAbort, EndsTheLockedFilesQuestion)
{
    const std::unique_ptr<test::FileHolder> holder = upgradeOverAHeldFile();
    ASSERT_TRUE(holder && holder->isHolding());

    // A text front end reads the answer on the main thread: the interrupt
    // waits for it, and no answer comes.
    expectUnchangedAfterStop(
        {"upgrade"}, [this](InteractiveRun& run) { return waitForLockedFilesQuestion(run); },
        [](InteractiveRun& run) { run.closeInput(); });
    EXPECT_TRUE(holder->isHolding());
}

// The user stopped the run: an answer that comes after the stop ends no
// program, though it says terminate.
TEST_P(PackageAbort, ATerminateAnswerAfterTheStopEndsNoProgram)
{
    const std::unique_ptr<test::FileHolder> holder = upgradeOverAHeldFile();
    ASSERT_TRUE(holder && holder->isHolding());

    int question = 0;
    expectUnchangedAfterStop(
        {"upgrade"},
        [&](InteractiveRun& run) {
            if (GetParam() == Stop::Interrupt)
                return waitForLockedFilesQuestion(run);
            const std::optional<QJsonObject> asked = lockedFilesQuestion(run);
            question = asked ? (*asked)["data"].toObject()["id"].toInt() : 0;
            return asked.has_value();
        },
        [&](InteractiveRun& run) {
            if (GetParam() == Stop::Interrupt)
                run.write("t\n");
            else
                run.reply(question, "t");
        });
    EXPECT_TRUE(holder->isHolding());
}

TEST_P(PackageAbort, UndoesABlockingInstallAction)
{
    publish(withTool({.name = "app", .actionsJson = blockingInstallActions("app")}));

    expectUnchangedAfterStop(
        {"install", "app"}, [this](InteractiveRun&) { return waitUntilStarted(); },
        [this](InteractiveRun&) { releaseAfterTheAbort(); });
}

TEST_P(PackageAbort, UndoesABlockingUninstallActionOfAnUpgrade)
{
    installAppWithBlockingUninstall();

    expectUnchangedAfterStop(
        {"upgrade"}, [this](InteractiveRun&) { return waitUntilStarted(); },
        [this](InteractiveRun&) { releaseAfterTheAbort(); });
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
}

INSTANTIATE_TEST_SUITE_P(Stops, PackageAbort, ::testing::Values(Stop::Interrupt, Stop::AbortRequest), test::caseName);

TEST_F(PackagePostponement, PostponesAndAContinuedRunFinishes)
{
    const RunResult postponed = postponedUpgrade();
    EXPECT_EQ(postponed.exitCode, 0) << postponed.standardOutput.toStdString() << postponed.standardError.toStdString();
    EXPECT_EQ(lastRun()["result"], "success");
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    EXPECT_EQ(storedRows("postponed_pkg_operations"), 1);
    EXPECT_EQ(storedRows("postponed_pkg_to_install"), 1);
    EXPECT_EQ(storedRows("postponed_pkg_to_uninstall"), 1);
    const QStringList scheduled = scheduledTasks(runner);
    ASSERT_EQ(scheduled.size(), 1);
    EXPECT_TRUE(scheduled[0].contains("--installdir " + installation.installDir() + " continue-postponed"))
        << scheduled[0].toStdString();
    // The prepared package waits for the continued run.
    EXPECT_TRUE(temporaryEntries().contains("postponed/app_2.0.0_any.zentor")) << temporaryEntries().join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(installPath("app/app.txt")));

    const RunResult second = postponedUpgrade();
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(jsonWarnings(second),
              QStringList{"Postponed operation record is already present, multiple postponed operations are not supported"});
    EXPECT_EQ(lastRun()["result"], "failure");

    // After the restart nothing holds the file any more.
    holder->release();
    const RunResult continued = zentor({"continue-postponed"});
    EXPECT_EQ(continued.exitCode, 0) << continued.standardOutput.toStdString() << continued.standardError.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
    EXPECT_FALSE(QFileInfo::exists(installPath("app/app.txt")));
    EXPECT_TRUE(QFileInfo::exists(installPath("app/app2.txt")));
    EXPECT_EQ(storedRows("postponed_pkg_operations") + storedRows("postponed_pkg_to_install"), 0);
    EXPECT_EQ(temporaryEntries(), QStringList{});
    const QMap<QString, QString> run = lastRun();
    EXPECT_EQ(run["operation"], "unknown");
    EXPECT_EQ(run["result"], "success");

    // Nothing is left to continue.
    EXPECT_EQ(zentor({"continue-postponed"}).exitCode, 1);
}

// A postponed run ends well with nothing changed yet: the front end is told
// so, and what finishes it, as its last word.
class PostponementNotice : public PackagePostponement, public ::testing::WithParamInterface<QString> {};

TEST_P(PostponementNotice, TellsThatTheRunWaitsAndWhatFinishesIt)
{
    const QString format = GetParam();
    const RunResult postponed = zentor({"upgrade", "--locked-files-action", "postpone"}, format);
    ASSERT_EQ(postponed.exitCode, 0) << postponed.standardOutput.toStdString();
    const QString notice = "The run is postponed: a task runs \"" + ZentorRunner::programPath() + " --installdir "
                           + installation.installDir() + " continue-postponed\" after the next system start to "
                           "finish it; that command finishes it sooner, once no program holds its files.";
    if (format == "json") {
        const QVector<QJsonObject> messages = jsonMessages(postponed.standardOutput);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last(), jsonComment(notice)) << postponed.standardOutput.toStdString();
    } else {
        EXPECT_TRUE(postponed.standardOutput.endsWith("\n" + notice + "\n")) << postponed.standardOutput.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PostponementNotice, ::testing::Values("plain", "json"),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

// A continued upgrade whose install fails, a file in the new version's way
// or what the postponed run prepared gone or changed by the time the run
// continues, puts the old version back.
TEST_F(PackagePostponement, AContinuedUpgradeWhoseInstallFailsKeepsTheOldVersion)
{
    const QString unpacked = installPath("tmp/postponed/zentor-unpacked/app_2.0.0_any.zentor");
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {.name = "unpacked folder gone", .damage = [&] { ASSERT_TRUE(platform::removeTree(unpacked)); }},
        {.name = "a data file gone",
         .damage = [&] { ASSERT_TRUE(QFile::remove(unpacked + "/data/InstallDirectory/app/app2.txt")); }},
        {.name = "a file in the folder's place",
         .damage =
             [&] {
                 ASSERT_TRUE(platform::removeTree(unpacked));
                 writeFile(unpacked, "not a folder");
             }},
        {.name = "a file the package does not hold",
         .damage = [&] { writeFile(unpacked + "/data/InstallDirectory/app/planted.txt", "planted"); }},
        // Last: the blocker stays.
        {.name = "a file in the new version's way",
         .damage = [&] { writeFile(installPath("app/app2.txt"), "in the way"); }},
    };
    holder->release();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        holder = std::make_unique<test::FileHolder>(installPath("app/app.txt"));
        ASSERT_EQ(postponedUpgrade().exitCode, 0);
        holder->release();
        test.damage();

        const RunResult continued = zentor({"continue-postponed"});

        EXPECT_EQ(continued.exitCode, 1) << continued.standardOutput.toStdString();
        EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
        QFile old(installPath("app/app.txt"));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "app 1");
        QFile newFile(installPath("app/app2.txt"));
        EXPECT_TRUE(!newFile.open(QIODevice::ReadOnly) || newFile.readAll() == "in the way");
        EXPECT_FALSE(QFileInfo::exists(installPath("app/planted.txt")));
        EXPECT_EQ(storedRows("postponed_pkg_operations"), 0);
        EXPECT_EQ(lastRun()["result"], "failure");
    }
}

// The answer abort, given up front, stops the run where it found the file
// held: nothing changes, and the run fails.
TEST_F(PackagePostponement, TheAnswerAbortFails)
{
    const Snapshot before = snapshot();
    const RunResult result = zentor({"upgrade", "--locked-files-action", "abort"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(jsonWarnings(result), QStringList{"Received abort reply while working around the locked files."});
    EXPECT_EQ(differences(before, snapshot()), QStringList());
    EXPECT_EQ(lastRun()["result"], "failure");
}

// What the JSON front end answers, through the pipe, when asked about the
// held file, and what the run then does.
enum class Outcome {
    Done,      // the command went through; the program runs on
    Ended,     // the program was ended (and started again afterwards); the command went through
    Unchanged, // the run failed and nothing changed
    Postponed, // the run succeeds without a change, and continue-postponed finishes it
};

struct AnswerCase {
    const char* name;
    QStringList command;
    QString answer;
    Outcome outcome;
    QStringList installedAfter;
};

void PrintTo(const AnswerCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageLockedFilesAnswer : public PackagePostponement, public ::testing::WithParamInterface<AnswerCase> {
protected:
    static void answer(InteractiveRun& run, const QJsonObject& question, const QString& text)
    {
        run.reply(question["data"].toObject()["id"].toInt(), text);
    }
};

TEST_P(PackageLockedFilesAnswer, DecidesTheRun)
{
    const AnswerCase& test = GetParam();
    const Snapshot before = snapshot();
    auto run = start(test.command);
    const std::optional<QJsonObject> question = lockedFilesQuestion(*run);
    ASSERT_TRUE(question.has_value());
    EXPECT_TRUE(question->value("data").toObject()["prompt"].toString().startsWith(
        QString("[%1] ").arg(holder->processId())));
    answer(*run, *question, test.answer);
    const RunResult result = run->finish();

    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, test.outcome == Outcome::Unchanged ? 1 : 0)
        << result.standardOutput.toStdString() << result.standardError.toStdString();
    switch (test.outcome) {
    case Outcome::Done:
        EXPECT_TRUE(holder->isHolding());
        EXPECT_FALSE(QFileInfo::exists(installPath("app/app.txt")));
        break;
    case Outcome::Ended:
        EXPECT_TRUE(holder->waitForEnd());
        // Started again from its command line once the run is over.
        EXPECT_TRUE(waitForFile(toolFolder() + "/restarted"));
        EXPECT_FALSE(QFileInfo::exists(installPath("app/app.txt")));
        break;
    case Outcome::Unchanged:
        EXPECT_TRUE(holder->isHolding());
        EXPECT_EQ(jsonWarnings(result), QStringList{"Received abort reply while working around the locked files."});
        EXPECT_EQ(differences(before, snapshot()), QStringList());
        break;
    case Outcome::Postponed: {
        EXPECT_TRUE(holder->isHolding());
        EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
        EXPECT_TRUE(QFileInfo::exists(installPath("app/app.txt")));
        const QStringList scheduled = scheduledTasks(runner);
        ASSERT_EQ(scheduled.size(), 1);
        EXPECT_TRUE(scheduled[0].contains("--installdir " + installation.installDir() + " continue-postponed"));
        holder->release();
        const RunResult continued = zentor({"continue-postponed"});
        EXPECT_EQ(continued.exitCode, 0) << continued.standardOutput.toStdString();
        break;
    }
    }
    EXPECT_EQ(installed(), test.installedAfter);
    EXPECT_EQ(temporaryEntries(), QStringList{});
    EXPECT_EQ(lastRun()["result"], test.outcome == Outcome::Unchanged ? "failure" : "success");
}

const QStringList upgrade{"upgrade"};
const QStringList uninstall{"uninstall", "app"};
const QStringList oldVersion{"app 1.0.0 ManualInstallation"};
const QStringList newVersion{"app 2.0.0 ManualInstallation"};

INSTANTIATE_TEST_SUITE_P(
    Answers, PackageLockedFilesAnswer,
    ::testing::Values(
        AnswerCase{.name = "UpgradeTerminate", .command = upgrade, .answer = "terminate",
                   .outcome = Outcome::Ended, .installedAfter = newVersion},
        AnswerCase{.name = "UpgradeIgnore", .command = upgrade, .answer = "ignore",
                   .outcome = Outcome::Done, .installedAfter = newVersion},
        AnswerCase{.name = "UpgradeAbort", .command = upgrade, .answer = "abort",
                   .outcome = Outcome::Unchanged, .installedAfter = oldVersion},
        AnswerCase{.name = "UpgradePostpone", .command = upgrade, .answer = "postpone",
                   .outcome = Outcome::Postponed, .installedAfter = newVersion},
        AnswerCase{.name = "UninstallTerminate", .command = uninstall, .answer = "t",
                   .outcome = Outcome::Ended, .installedAfter = {}},
        AnswerCase{.name = "UninstallIgnore", .command = uninstall, .answer = "I",
                   .outcome = Outcome::Done, .installedAfter = {}},
        AnswerCase{.name = "UninstallAbort", .command = uninstall, .answer = "a",
                   .outcome = Outcome::Unchanged, .installedAfter = oldVersion},
        AnswerCase{.name = "UninstallPostpone", .command = uninstall, .answer = "p",
                   .outcome = Outcome::Postponed, .installedAfter = {}}),
    test::caseName);

// Retry looks again and asks again, also once nothing holds the file any
// more: only another answer ends the question.
TEST_F(PackagePostponement, RetryAsksAgainUntilAnotherAnswer)
{
    auto run = start({"upgrade"});
    std::optional<QJsonObject> question = lockedFilesQuestion(*run);
    ASSERT_TRUE(question.has_value());
    const QString holders = question->value("data").toObject()["prompt"].toString();
    run->reply(question->value("data").toObject()["id"].toInt(), "retry");

    question = lockedFilesQuestion(*run);
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->value("data").toObject()["prompt"].toString(), holders);
    holder->release();
    run->reply(question->value("data").toObject()["id"].toInt(), "r");

    question = lockedFilesQuestion(*run);
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->value("data").toObject()["prompt"].toString(), "");
    run->reply(question->value("data").toObject()["id"].toInt(), "ignore");
    const RunResult result = run->finish();

    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 2.0.0 ManualInstallation"});
}

// A reply that is none of the choices, or the end of the front end's input,
// fails the run before anything changed, and the front end hears which
// answers the question takes.
struct NoAnswerCase {
    const char* name;
    // Without a reply the front end's input ends.
    std::optional<QString> reply;
};

void PrintTo(const NoAnswerCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageLockedFilesNoAnswer : public PackagePostponement, public ::testing::WithParamInterface<NoAnswerCase> {};

TEST_P(PackageLockedFilesNoAnswer, FailsTheRunUnchanged)
{
    const std::optional<QString>& reply = GetParam().reply;
    const Snapshot before = snapshot();
    auto run = start({"upgrade"});
    const std::optional<QJsonObject> question = lockedFilesQuestion(*run);
    ASSERT_TRUE(question.has_value());
    if (!reply)
        run->closeInput();
    else
        run->reply(question->value("data").toObject()["id"].toInt(), *reply);
    const RunResult result = run->finish();

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
    const bool restartRequired = question->value("data").toObject()["type"].toString().endsWith("-reboot");
    const QString terminate = restartRequired ? "" : "terminate, ";
    const QString t = restartRequired ? "" : "t, ";
    EXPECT_EQ(jsonWarnings(result),
              QStringList{"Errors while working around the locked files. No answer came that names a choice: " +
                          terminate + "retry, abort, ignore or postpone (" + t + "r, a, i, p)."});
    EXPECT_EQ(differences(before, snapshot()), QStringList());
    EXPECT_TRUE(holder->isHolding());
}

INSTANTIATE_TEST_SUITE_P(Replies, PackageLockedFilesNoAnswer,
                         ::testing::Values(NoAnswerCase{.name = "Empty", .reply = ""},
                                           NoAnswerCase{.name = "Unknown", .reply = "stop"},
                                           NoAnswerCase{.name = "EndOfInput", .reply = std::nullopt}),
                         test::caseName);

} // namespace
} // namespace zentor::support
