#include "package_commands.h"

#include "file_holder.h"
#include "qt_printers.h"
#include "http_exchange.h"
#include "op/postponed_records.h"
#include "registry/package_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <functional>

namespace zentor::support {
namespace {

// How the user stops a run: Ctrl-C at a text front end, or the JSON front
// end's abort request.
enum class Stop { Interrupt, AbortRequest };

struct AbortCase {
    const char* name;
    Stop stop;
};

// Where a run waits when the user stops it.
class PackageAbort : public PackageCommands, public ::testing::WithParamInterface<AbortCase> {
protected:
    QString format() const { return GetParam().stop == Stop::Interrupt ? "plain" : "json"; }

    void stop(InteractiveRun& run) const
    {
        if (GetParam().stop == Stop::Interrupt)
            run.interrupt();
        else
            run.requestAbort();
    }

    // Runs the command, stops it once it waits where `waiting` says, lets it
    // go on with `afterStop`, and checks that nothing changed.
    void expectUnchangedAfterStop(const QStringList& arguments, const std::function<bool(InteractiveRun&)>& waiting,
                                  const std::function<void(InteractiveRun&)>& afterStop = {})
    {
        const Snapshot before = snapshot();
        auto run = start(arguments, format());
        ASSERT_TRUE(waiting(*run));
        stop(*run);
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
        if (GetParam().stop == Stop::Interrupt)
            return run.waitForText("p: Postpone the operation to after next reboot or restart").has_value();
        return run
            .waitForMessage([](const QJsonObject& message) {
                return message["method"] == "input"
                    && message["data"].toObject()["type"].toString().startsWith("locked-files-workaround");
            })
            .has_value();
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
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
    test::FileHolder holder(installPath("app/app.txt"));
    ASSERT_TRUE(holder.isHolding());

    // A text front end reads the answer on the main thread: the interrupt
    // waits for it, and no answer comes.
    expectUnchangedAfterStop(
        {"upgrade"}, [this](InteractiveRun& run) { return waitForLockedFilesQuestion(run); },
        [](InteractiveRun& run) { run.closeInput(); });
    EXPECT_TRUE(holder.isHolding());
}

TEST_P(PackageAbort, UndoesABlockingInstallAction)
{
    publish(withTool({.name = "app",
                      .actionsJson = QStringLiteral(R"([{"action": "run-executable", "path": "InstallDirectory/app/tool.sh",
                                           "install-args": ["block", "%1"], "uninstall-args": ["undo"]}])")
                                         .arg(toolFolder())
                                         .toUtf8()}));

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

INSTANTIATE_TEST_SUITE_P(Stops, PackageAbort,
                         ::testing::Values(AbortCase{"Interrupt", Stop::Interrupt},
                                           AbortCase{"AbortRequest", Stop::AbortRequest}),
                         [](const ::testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

// app 1.0.0 installed, 2.0.0 offered, and a running program holds the
// installed file.
class PackagePostponement : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
        ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
        publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
        holder = std::make_unique<test::FileHolder>(installPath("app/app.txt"));
        ASSERT_TRUE(holder->isHolding());
    }

    RunResult postponedUpgrade() const { return zentor({"upgrade", "--locked-files-action", "postpone"}); }

    int storedRows(const QString& table) const
    {
        auto registry = registry::PackageRegistry::open(installation.installDir() + "/zentor.registry");
        EXPECT_TRUE(registry);
        if (table == "postponed_pkg_operations")
            return int(registry->postponedPkgOperationsTable().select(dovrel4::repo::GenericSpecification{}).size());
        if (table == "postponed_pkg_to_install")
            return int(registry->postponedPkgToInstallTable().select(dovrel4::repo::GenericSpecification{}).size());
        return int(registry->postponedPkgToUninstallTable().select(dovrel4::repo::GenericSpecification{}).size());
    }

    std::unique_ptr<test::FileHolder> holder;
};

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

TEST_F(PackagePostponement, AContinuedUpgradeWhoseInstallFailsKeepsTheOldVersion)
{
    ASSERT_EQ(postponedUpgrade().exitCode, 0);
    holder->release();
    QFile blocker(installPath("app/app2.txt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const RunResult continued = zentor({"continue-postponed"});

    EXPECT_EQ(continued.exitCode, 1) << continued.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    QFile old(installPath("app/app.txt"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "app 1");
    EXPECT_EQ(lastRun()["result"], "failure");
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

} // namespace
} // namespace zentor::support
