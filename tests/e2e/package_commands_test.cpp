#include "package_commands.h"

#include "case_name.h"
#include "file_holder.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>

namespace zentor::support {
namespace {

// lib 1.0.0, and app 1.0.0 that needs it, each with one file.
class PackageInstallation : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib 1"}}});
        publish({.name = "app", .dependencies = {"lib"}, .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
    }

    QByteArray contentOf(const QString& relative) const
    {
        QFile file(installPath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PackageInstallation, InstallsWithDependencies)
{
    const RunResult result = zentor({"install", "app"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();

    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation"}));
    EXPECT_EQ(contentOf("app/app.txt"), "app 1");
    EXPECT_EQ(contentOf("lib/lib.txt"), "lib 1");
    EXPECT_EQ(jsonProgress(result), "10 20 30 40 50 60 70 80 90 100");
    EXPECT_EQ(temporaryEntries(), QStringList{});
    const QMap<QString, QString> run = lastRun();
    EXPECT_EQ(run["operation"], "install");
    EXPECT_EQ(run["packages"], "app");
    EXPECT_EQ(run["result"], "success");
}

// A file whose name starts with a dot is a file of the package like any
// other: placed, recorded, checked and taken away again. Such files were left
// in the unpacked folder, and the package said installed without them.
TEST_F(PackageInstallation, FilesWhoseNamesStartWithADotAreInstalledAndTakenAway)
{
    publish({.name = "dots",
             .files = {{"InstallDirectory/dots/.env", "env"},
                       {"InstallDirectory/dots/...", "dots"},
                       {"InstallDirectory/dots/.d/.x", "x"}}});

    const RunResult result = zentor({"install", "dots"});

    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(contentOf("dots/.env"), "env");
    EXPECT_EQ(contentOf("dots/..."), "dots");
    EXPECT_EQ(contentOf("dots/.d/.x"), "x");
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    ASSERT_TRUE(QFile::remove(installPath("dots/.d/.x")));
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "RepairMode: Regular\nThere are 1 value(s) for Packages:\n- dots\n");
    ASSERT_TRUE(QFile(installPath("dots/.d/.x")).open(QIODevice::WriteOnly));

    ASSERT_EQ(zentor({"uninstall", "dots"}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(installPath("dots")));
}

TEST_F(PackageInstallation, UpgradesToTheNewVersion)
{
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    publish({.name = "app", .version = "2.0.0", .dependencies = {"lib"}, .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});

    const RunResult result = zentor({"upgrade"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();

    EXPECT_EQ(installed(), (QStringList{"app 2.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation"}));
    EXPECT_FALSE(QFile::exists(installPath("app/app.txt")));
    EXPECT_EQ(contentOf("app/app2.txt"), "app 2");
    EXPECT_TRUE(result.standardOutput.contains("Uninstalled: app\n")) << result.standardOutput.toStdString();
    EXPECT_TRUE(result.standardOutput.contains("Installed: app\n"));
    const QMap<QString, QString> run = lastRun();
    EXPECT_EQ(run["operation"], "upgrade");
    EXPECT_EQ(run["packages"], "app");
    EXPECT_EQ(run["result"], "success");
}

TEST_F(PackageInstallation, UninstallsAndRemovesTheInstallationDirectoryWhenAskedAndEmpty)
{
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);

    // lib stays: the directory stays.
    RunResult result = zentor({"uninstall", "--cleanup-installdir", "app"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(jsonProgress(result), "33 66 100");
    EXPECT_EQ(installed(), QStringList{"lib 1.0.0 DependencyInstallation"});
    EXPECT_FALSE(QFile::exists(installPath("app/app.txt")));
    const QMap<QString, QString> run = lastRun();
    EXPECT_EQ(run["operation"], "uninstall");
    EXPECT_EQ(run["packages"], "app");
    EXPECT_EQ(run["result"], "success");

    // The last package goes, and the directory with it, the registry and its
    // history included.
    result = zentor({"uninstall", "--cleanup-installdir", "lib"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    // Gone with the registry, the run's history row is not written to.
    EXPECT_EQ(result.standardError, "");
    EXPECT_FALSE(QFileInfo::exists(installation.installDir()));
    const RunResult history = zentor({"history", "--last"}, "plain");
    EXPECT_EQ(history.exitCode, 1);
    EXPECT_TRUE(history.standardOutput.contains("Registry is not available.")) << history.standardOutput.toStdString();
}

// A repository withdraws its push of lib and extra: extra goes, while lib
// stays for app, which the user installed and which needs it.
// Removing a package takes along the installed packages that need it, by
// their own records: an installed version that needs nothing stays, though
// its newer version on offer needs the package.
TEST_F(PackageInstallation, UninstallKeepsAnInstalledVersionThatDoesNotNeedThePackage)
{
    publish({.name = "viewer", .files = {{"InstallDirectory/viewer/viewer.txt", "viewer 1"}}});
    ASSERT_EQ(zentor({"install", "viewer", "lib"}).exitCode, 0);
    publish({.name = "viewer", .version = "2.0.0", .dependencies = {"lib"},
             .files = {{"InstallDirectory/viewer/viewer.txt", "viewer 2"}}});

    const RunResult planned = zentor({"calculate", "uninstall", "lib"}, "plain");
    EXPECT_EQ(planned.standardOutput, "Can remove packages: lib\n") << planned.standardOutput.toStdString();
    const RunResult result = zentor({"uninstall", "lib"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();

    EXPECT_EQ(installed(), QStringList{"viewer 1.0.0 ManualInstallation"});
    EXPECT_EQ(contentOf("viewer/viewer.txt"), "viewer 1");
    EXPECT_FALSE(QFile::exists(installPath("lib/lib.txt")));
}

TEST_F(PackageInstallation, AWithdrawnPushKeepsWhatAnInstalledPackageNeeds)
{
    publish({.name = "extra", .files = {{"InstallDirectory/extra/extra.txt", "extra"}}});
    publish({.name = "tool", .files = {{"InstallDirectory/tool/tool.txt", "tool"}}});
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    repository.setPush(2, {"lib", "extra"});
    ASSERT_EQ(zentor({"update"}).exitCode, 0);
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    ASSERT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "extra 1.0.0 RepositoryPush",
                                        "lib 1.0.0 RepositoryPush", "tool 1.0.0 ManualInstallation"}));

    repository.setPush(3, {"other"});
    ASSERT_EQ(zentor({"update"}).exitCode, 0);
    const RunResult result = zentor({"install", "tool"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();

    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 RepositoryPush",
                                        "other 1.0.0 RepositoryPush", "tool 1.0.0 ManualInstallation"}));
    EXPECT_EQ(contentOf("app/app.txt"), "app 1");
    EXPECT_EQ(contentOf("lib/lib.txt"), "lib 1");
    EXPECT_FALSE(QFile::exists(installPath("extra/extra.txt")));
}

// The user asks for a package whose push was withdrawn: the run keeps it,
// and so do later runs, as the user's own choice.
TEST_F(PackageInstallation, AWithdrawnPushedPackageThatTheUserAsksForStays)
{
    publish({.name = "tool", .files = {{"InstallDirectory/tool/tool.txt", "tool"}}});
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    repository.setPush(2, {"lib"});
    ASSERT_EQ(zentor({"update"}).exitCode, 0);
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    repository.setPush(3, {"other"});
    ASSERT_EQ(zentor({"update"}).exitCode, 0);

    RunResult result = zentor({"install", "lib"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_FALSE(result.standardOutput.contains("Uninstalled: lib")) << result.standardOutput.toStdString();
    result = zentor({"install", "tool"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 ManualInstallation", "other 1.0.0 RepositoryPush",
                                        "tool 1.0.0 ManualInstallation"}));
    EXPECT_EQ(contentOf("lib/lib.txt"), "lib 1");
}

// lib came with a push that is withdrawn since. Asked for in a run that
// fails, before or after the calculation or once packages were installed and
// taken out again, it keeps the reason it came for; a run that succeeds makes
// it the user's choice.
TEST_F(PackageInstallation, AFailedRunLeavesAWithdrawnPushedPackagesReasonAsItWas)
{
    publish({.name = "tool", .files = {{"InstallDirectory/tool/tool.txt", "tool"}}});
    publish({.name = "codec", .files = {{"InstallDirectory/codec/codec.txt", "codec"}}});
    publish({.name = "viewer", .dependencies = {"codec"}, .files = {{"InstallDirectory/viewer/viewer.txt", "v"}}});
    publish({.name = "driver-pack", .files = {{"InstallDirectory/driver/driver.txt", "driver"}}});
    repository.setPush(2, {"lib"});
    ASSERT_EQ(zentor({"update"}).exitCode, 0);
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    repository.setPush(3, {});
    ASSERT_EQ(zentor({"update"}).exitCode, 0);
    const QStringList asItCame{"lib 1.0.0 RepositoryPush", "tool 1.0.0 ManualInstallation"};
    ASSERT_EQ(installed(), asItCame);

    const struct {
        const char* name;
        QStringList arguments;
        std::function<void()> prepare;
    } cases[] = {
        {.name = "an unknown package", .arguments = {"install", "lib", "ghost"}, .prepare = [] {}},
        // codec, which viewer needs, is installed first and taken out again.
        {.name = "an install undone",
         .arguments = {"install", "lib", "viewer"},
         .prepare = [&] { writeFile(installPath("viewer/viewer.txt"), "in the way"); }},
        {.name = "a missing download",
         .arguments = {"install", "lib", "driver-pack"},
         .prepare = [&] { repository.scriptFile("driver-pack", "1.0.0", {test::HttpResponse::withStatus(404)}); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.prepare();
        const RunResult result = zentor(test.arguments);
        EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
        EXPECT_EQ(lastRun()["result"], "failure");
        EXPECT_EQ(installed(), asItCame);
    }

    const RunResult result = zentor({"install", "lib"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 ManualInstallation", "tool 1.0.0 ManualInstallation"}));
}

// A push of a package that no repository offers, or of one that needs such a
// package, would fail every install and upgrade for as long as its priority
// keeps it stored: it waits until what it needs is offered.
TEST_F(PackageInstallation, APushOfAPackageNobodyOffersWaitsForIt)
{
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    publish({.name = "viewer", .dependencies = {"ghost"}, .files = {{"InstallDirectory/viewer/viewer.txt", "v"}}});
    repository.setPush(5, {"ghost", "other", "viewer"});
    ASSERT_EQ(zentor({"update"}).exitCode, 0);

    RunResult result = zentor({"install", "app"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 DependencyInstallation",
                                        "other 1.0.0 RepositoryPush"}));
    result = zentor({"upgrade"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();

    publish({.name = "ghost", .files = {{"InstallDirectory/ghost/ghost.txt", "ghost"}}});
    result = zentor({"upgrade"});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "ghost 1.0.0 RepositoryPush",
                                        "lib 1.0.0 DependencyInstallation", "other 1.0.0 RepositoryPush",
                                        "viewer 1.0.0 RepositoryPush"}));
}

// Pre-releases of one version rank by their own precedence: beta is newer
// than alpha, though the repository list (and the registry) keeps alpha first.
// The plan is made from the version that is downloaded, its dependencies
// included.
TEST_F(PackageInstallation, PlansWithTheVersionItDownloads)
{
    publish({.name = "tool", .version = "2.0.0-alpha", .files = {{"InstallDirectory/tool/alpha.txt", "alpha"}}});
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    publish({.name = "tool", .version = "2.0.0-beta", .dependencies = {"app"},
             .files = {{"InstallDirectory/tool/beta.txt", "beta"}}});

    const RunResult upgrade = zentor({"upgrade"});
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.standardOutput.toStdString();
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 DependencyInstallation", "lib 1.0.0 DependencyInstallation",
                                       "tool 2.0.0-beta ManualInstallation"}));
    EXPECT_EQ(contentOf("tool/beta.txt"), "beta");
    QStringList planned = lastRun()["packages"].split(' ');
    planned.sort();
    EXPECT_EQ(planned, (QStringList{"app", "lib", "tool"}));
}

TEST_F(PackageInstallation, RefusesPackageFilesAndUrlsBeforeTouchingAnything)
{
    const Snapshot before = snapshot();
    const QString file = QDir(runner.workingDirectory()).filePath("app_1.0.0_any.zentor");
    const RunResult result = zentor({"install", "app", file}, "plain");

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardOutput.contains("Installing from URLs or files is not supported: " + file + ", aborting."))
        << result.standardOutput.toStdString();
    EXPECT_EQ(differences(before, snapshot()), QStringList());
    EXPECT_EQ(repository.downloads("app", "1.0.0"), 0);
    EXPECT_EQ(lastRun()["result"], "failure");
}

// The environment switch turns the check off and says so once; "0" does not.
TEST_F(PackageInstallation, ChecksSignaturesUnlessSwitchedOff)
{
    publish({.name = "foreign", .signing = PublishedPackage::Signing::ForeignKey});

    RunResult result = zentor({"install", "foreign"}, "json", {.environment = {{"ZENTOR_NO_SIGNATURE_CHECK", "0"}}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(jsonWarnings(result), QStringList{"Invalid signature: 'foreign'."});

    result = zentor({"install", "foreign"}, "json", {.environment = {{"ZENTOR_NO_SIGNATURE_CHECK", "1"}}});
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(result), QStringList{"signature validation is disabled"});
    EXPECT_EQ(installed(), QStringList{"foreign 1.0.0 ManualInstallation"});
}

// A second run against the installation is turned away while the first one
// works: its clean-up would take away the old files that the first run's
// upgrade keeps for its rollback, a reset would replace the registry that
// the first run then writes its rows to, a change of the registry's
// settings, a run of the recorded actions or an update of the list would go
// beside it. The first
// run then rolls back whole, and the installation is free again once it has
// ended.
TEST_F(PackageInstallation, TurnsAwayOtherRunsWhileOneChangesTheInstallation)
{
    publish(withTool({.name = "tool"}));
    ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
    publish(withTool({.name = "tool", .version = "2.0.0", .actionsJson = blockingInstallActions("tool")}));
    const Snapshot before = snapshot();
    auto upgrade = start({"upgrade"});
    ASSERT_TRUE(waitUntilStarted());

    const QString refusal = "Another run of the package manager is using \"" + installation.installDir() + "\", aborting.";
    for (const QStringList& arguments :
         {QStringList{"install", "lib"}, QStringList{"uninstall", "tool"}, QStringList{"upgrade"},
          QStringList{"continue-postponed"}, QStringList{"self-upgrade"}, QStringList{"reset-registry"},
          QStringList{"set-config", "StderrLogLevel", "info"}, QStringList{"run-actions", "install", "tool"},
          QStringList{"run-actions", "uninstall", "--all-packages"}, QStringList{"update"}}) {
        const RunResult other = zentor(arguments);
        EXPECT_EQ(other.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_EQ(jsonWarnings(other), QStringList{refusal}) << other.standardOutput.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(installPath("tmp/uninstalled/InstallDirectory/tool/1.0.0.txt")));

    upgrade->requestAbort();
    ASSERT_TRUE(waitForLog("Abort requested."));
    releaseTool();
    EXPECT_EQ(upgrade->finish().exitCode, 1);
    EXPECT_EQ(differencesBesideIds(before, snapshot()), QStringList());

    const RunResult after = zentor({"install", "lib"});
    EXPECT_EQ(after.exitCode, 0) << after.standardOutput.toStdString();
}

// A run opens the registry before it holds the installation: a reset in
// between replaced the file that the run had opened, and the run then wrote
// to a file that no later run reads (an install said that all went well,
// its files stood on disk, and nothing was installed). Such a run is turned
// away once it holds the installation, and changes nothing.
TEST_F(PackageInstallation, ARunWhoseRegistryWasReplacedAsItBeganChangesNothing)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const QString replaced = "Another run replaced the registry in \"" + installation.installDir()
                             + "\" as this run began: nothing was changed, run the command again.";
    for (const QStringList& arguments :
         {QStringList{"install", "lib"}, QStringList{"set-config", "StderrLogLevel", "info"},
          QStringList{"-c", "RepositoryUrl=" + repository.url(), "update"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const auto paused = runner.start(installation.at(QStringList{"--format", "json"} + arguments),
                                         {.environment = {{"ZENTOR_TEST_PAUSE_AT", "registry-opened"}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(paused->processId()); }, 60'000));
        const RunResult reset = zentor({"reset-registry"});
        ASSERT_EQ(reset.exitCode, 0) << reset.standardOutput.toStdString();

        ASSERT_EQ(::kill(pid_t(paused->processId()), SIGCONT), 0);
        const RunResult refused = paused->finish();
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(jsonWarnings(refused), QStringList{replaced}) << refused.standardOutput.toStdString();
        EXPECT_EQ(installed(), QStringList());
        EXPECT_EQ(installation.offeredPackages(), QStringList());
        EXPECT_EQ(zentor({"get-config", "StderrLogLevel"}, "plain").standardOutput, "StderrLogLevel: warning\n");
        EXPECT_FALSE(QFileInfo::exists(installPath("lib/lib.txt")));
    }
}

// A program of an earlier version locks the installation's folders to
// itself: while a run goes on it is turned away, and the installation is
// free for it once the run has ended.
TEST_F(PackageInstallation, KeepsAnEarlierProgramOutWhileARunGoesOn)
{
    const auto earlierProgramGetsIn = [](const QString& folder) {
        return QProcess::execute("flock", {"-n", folder, "true"}) == 0;
    };
    publish(withTool({.name = "tool", .version = "2.0.0", .actionsJson = blockingInstallActions("tool")}));
    auto install = start({"install", "tool"});
    ASSERT_TRUE(waitUntilStarted());

    for (const QString& folder : {installation.installDir(), installPath("tmp")})
        EXPECT_FALSE(earlierProgramGetsIn(folder)) << folder.toStdString();

    releaseTool();
    EXPECT_EQ(install->finish().exitCode, 0);
    for (const QString& folder : {installation.installDir(), installPath("tmp")})
        EXPECT_TRUE(earlierProgramGetsIn(folder)) << folder.toStdString();
}

// A package's action under a limit of open files that leaves each run a few
// descriptors more than the last: an action whose program finds none left to
// start with fails, told as every failed action is, and the run goes on. No
// run waits for ever for a program that never started.
TEST_F(PackageInstallation, AnActionThatFindsNoDescriptorLeftFailsAndTheRunGoesOn)
{
    publish(withTool({.name = "tool",
                      .actionsJson = R"([{"action": "run-executable", "path": "InstallDirectory/tool/tool.sh",
                                          "install-args": ["install"], "uninstall-args": ["undo"]}])"}));
    // The limit where only the process handle is missing, as the start finds
    // it, changes with the threads' work: each is tried three times.
    for (int run = 0; run < 24; ++run) {
        const int limit = 16 + run % 8;
        SCOPED_TRACE(limit);
        if (!QFileInfo::exists(installPath("tool/1.0.0.txt"))) {
            ASSERT_EQ(zentor({"install", "tool"}).exitCode, 0);
        }
        const RunResult result = zentor({"uninstall", "tool"}, "plain", {.openFilesLimit = limit});
        ASSERT_FALSE(result.timedOut) << result.standardOutput.toStdString();
        EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
        if (result.standardOutput.contains("Failed to run uninstall action")) {
            EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
        }
    }
}

// Whatever failed, the installation is as it was and the run fails.
struct RollbackCase {
    const char* name;
    QVector<PublishedPackage> offered;
    // A file that nobody installed, standing where the offered package goes.
    QString blocker{};
    QStringList arguments;
    QStringList warnings;
};

void PrintTo(const RollbackCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageRollback : public PackageInstallation, public ::testing::WithParamInterface<RollbackCase> {};

TEST_P(PackageRollback, LeavesTheInstallationAsItWas)
{
    const RollbackCase& test = GetParam();
    ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
    for (const PublishedPackage& package : test.offered)
        publish(package);
    if (!test.blocker.isEmpty()) {
        QDir().mkpath(QFileInfo(installPath(test.blocker)).absolutePath());
        QFile blocker(installPath(test.blocker));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const Snapshot before = snapshot();

    const RunResult result = zentor(test.arguments);

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(result), test.warnings) << result.standardOutput.toStdString();
    EXPECT_EQ(differencesBesideIds(before, snapshot()), QStringList());
    EXPECT_EQ(lastRun()["result"], "failure");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PackageRollback,
    ::testing::Values(
        RollbackCase{.name = "BadSignature",
                     .offered = {{.name = "app",
                                  .dependencies = {"lib"},
                                  .signing = PublishedPackage::Signing::ForeignKey}},
                     .arguments = {"install", "app"},
                     .warnings = {"Invalid signature: 'app'."}},
        // The small tool is ready first and installs first; then app fails
        // and tool is taken out again.
        RollbackCase{.name = "SecondPackageFails",
                     .offered = {{.name = "tool", .files = {{"InstallDirectory/tool/tool.txt", "tool"}}},
                                 {.name = "app",
                                  .dependencies = {"tool"},
                                  .files = {{"InstallDirectory/app/app.txt", "x"},
                                            {"InstallDirectory/app/big.bin", QByteArray(8 << 20, 'b')}}}},
                     .blocker = "app/app.txt",
                     .arguments = {"install", "app"},
                     .warnings = {}},
        RollbackCase{.name = "NewVersionFails",
                     .offered = {{.name = "lib",
                                  .version = "2.0.0",
                                  .files = {{"InstallDirectory/lib/lib2.txt", "lib 2"}}}},
                     .blocker = "lib/lib2.txt",
                     .arguments = {"upgrade"},
                     .warnings = {}}),
    test::caseName);

} // namespace
} // namespace zentor::support
