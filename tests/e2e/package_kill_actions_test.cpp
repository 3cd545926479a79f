// Runs stopped, as "kill -9" stops them, after a package's commit and before
// its install actions have all run, or after its uninstall actions and before
// its removal or replacement is committed (builds for testing only), and the
// command that comes next.
#include "file_holder.h"
#include "installation_agreement.h"
#include "package_commands.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "winsim/registry_data.h"
#include "winsim/registry_store.h"
#include "winsim/system_root.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

namespace zentor::support {
namespace {

// What stands before the command runs: app 1.0.0 and other offered, and...
enum class Before {
    Nothing,
    // app 1.0.0 installed, 2.0.0 offered.
    Installed,
    // The same, with a file of the user's where 2.0.0 puts one: the upgrade
    // fails and puts 1.0.0 back, its install actions running again.
    InTheWay,
    // The same, with the upgrade postponed while a program held app's file.
    Postponed,
};

struct KillCase {
    const char* name;
    Before before = Before::Nothing;
    QStringList command;
    // Where the run is stopped.
    QString place;
    // What the next command says it found.
    QString found;
    // The log of app's programs once the next command has ended.
    QStringList log;
    // What app's registry value holds then; empty for no value.
    QString value;
    // What check answers at the end.
    QString repair = "RepairMode: None\n";
};

enum class Next { Check, InstallOfAnother };

using KillAndNext = std::tuple<KillCase, Next>;

// app's two install actions run its program, which writes its first
// argument as a line of a log outside the installation; so do its two
// uninstall actions. A third sets a value of the simulated registry (its
// uninstall action removes it), which check looks for.
class PackageKillInActions : public StoppablePackageCommands, public ::testing::WithParamInterface<KillAndNext> {
protected:
    PublishedPackage app(const QString& version) const
    {
        PublishedPackage package{.name = "app", .version = version};
        package.files.insert("InstallDirectory/app/" + version + ".txt", version.toUtf8());
        package.editPayload = [](test::PayloadBuilder& payload) {
            payload.dataFile("InstallDirectory/app/log.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$2/actions.log\"\n")
                .mode(0755);
        };
        QStringList actions;
        for (const QString number : {"one", "two"})
            actions.append(QStringLiteral(R"({"action": "run-executable", "path": "InstallDirectory/app/log.sh",
                                              "install-args": ["install %1 %2", "%3"],
                                              "uninstall-args": ["uninstall %1 %2", "%3"]})")
                               .arg(number, version, toolFolder()));
        actions.append(QStringLiteral(R"({"action": "win-registry", "entry": "HKLM/SOFTWARE/Zentor Test/App",
                                          "key": "Settings/Version", "value": "app %1", "type": "REG_SZ",
                                          "overwrite": true, "remove": true})")
                           .arg(version));
        package.actionsJson = ("[" + actions.join(", ") + "]").toUtf8();
        return package;
    }

    QString registryValue() const
    {
        const ScopedEnvironmentVariable root("ZENTOR_SYSTEM_ROOT", runner.systemRoot().toLocal8Bit());
        winsim::resetSystemRoot();
        const auto value =
            winsim::queryRegistryValue(winsim::RegistryRoot::LocalMachine, "SOFTWARE\\Zentor Test\\App\\Settings", "Version");
        winsim::resetSystemRoot();
        if (!value)
            return {};
        for (const QString version : {"1.0.0", "2.0.0"}) {
            if (*value == winsim::registryString("app " + version))
                return "app " + version;
        }
        return "(another value)";
    }

    // Brings app to the state the case starts from.
    void startFrom(Before before)
    {
        if (before == Before::Nothing)
            return;
        ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
        offer(app("2.0.0"));
        if (before == Before::InTheWay) {
            QFile blocker(installPath("app/2.0.0.txt"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.write("in the way");
            agreement.usersOwn("app/2.0.0.txt", "in the way");
        }
        if (before == Before::Postponed) {
            test::FileHolder holder(installPath("app/1.0.0.txt"), toolFolder() + "/restarted");
            ASSERT_TRUE(holder.isHolding());
            ASSERT_EQ(zentor({"upgrade", "--locked-files-action", "postpone"}).exitCode, 0);
        }
    }

    void offer(const PublishedPackage& published)
    {
        publish(published);
        agreement.published(published);
    }

    QStringList actionLog() const
    {
        QFile log(toolFolder() + "/actions.log");
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    InstallationAgreement agreement{installation.installDir()};
};

TEST_P(PackageKillInActions, TheNextCommandRunsWhatWasLeftAndNothingTwice)
{
    const auto& [test, next] = GetParam();
    const PublishedPackage other{.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}};
    offer(other);
    offer(app("1.0.0"));
    startFrom(test.before);
    const RunResult killed = zentor(test.command, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", test.place}}});
    ASSERT_TRUE(killed.crashed) << test.place.toStdString() << " not reached: " << killed.standardOutput.toStdString();

    const RunResult result = next == Next::Check ? zentor({"check"}, "plain") : zentor({"install", "other"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_TRUE(result.standardOutput.startsWith("Warning: " + test.found + "\n")) << result.standardOutput.toStdString();
    EXPECT_EQ(actionLog(), test.log);
    EXPECT_EQ(registryValue(), test.value);
    EXPECT_EQ(agreement.disagreements().join('\n'), "");
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, test.repair);
    EXPECT_EQ(actionLog(), test.log);
}

const QStringList appInstalled{"install one 1.0.0", "install two 1.0.0"};
const QStringList appUninstalled{"uninstall one 1.0.0", "uninstall two 1.0.0"};
const QString putBack = "Interrupted run undone: app. Interrupted run finished: app.";

INSTANTIATE_TEST_SUITE_P(
    Places, PackageKillInActions,
    ::testing::Combine(
        ::testing::Values(
            KillCase{.name = "InstallJustAfterItsCommit",
                     .command = {"install", "app"},
                     .place = "change-committed",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled,
                     .value = "app 1.0.0"},
            KillCase{.name = "InstallBeforeItsFirstAction",
                     .command = {"install", "app"},
                     .place = "action-starting:1",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled,
                     .value = "app 1.0.0"},
            // The package's actions run again from the first.
            KillCase{.name = "InstallBetweenItsActions",
                     .command = {"install", "app"},
                     .place = "action-starting:2",
                     .found = "Interrupted run finished: app.",
                     .log = {"install one 1.0.0", "install one 1.0.0", "install two 1.0.0"},
                     .value = "app 1.0.0"},
            // The old version's uninstall actions ran before its files went;
            // only the new version's install actions are left.
            KillCase{.name = "UpgradeJustAfterItsCommit",
                     .before = Before::Installed,
                     .command = {"upgrade"},
                     .place = "change-committed",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled + appUninstalled + QStringList{"install one 2.0.0", "install two 2.0.0"},
                     .value = "app 2.0.0"},
            KillCase{.name = "InstallSkippingAllActions",
                     .command = {"install", "app", "--skip-all-actions"},
                     .place = "change-committed",
                     .found = "Interrupted run found: nothing was left to undo.",
                     .log = {},
                     .value = {},
                     .repair = "RepairMode: Light\nThere are 1 value(s) for Packages:\n- app\n"},
            // The run's filters hold for what it left.
            KillCase{.name = "InstallSkippingItsPrograms",
                     .command = {"install", "app", "--skip-actions", "app:run-executable"},
                     .place = "change-committed",
                     .found = "Interrupted run finished: app.",
                     .log = {},
                     .value = "app 1.0.0"},
            // Once the old version's uninstall actions have begun, it has its
            // install actions run again when it is put back, from the first.
            KillCase{.name = "UpgradeBetweenTheOldVersionsUninstallActions",
                     .before = Before::Installed,
                     .command = {"upgrade"},
                     .place = "action-starting:2",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled + QStringList{"uninstall one 1.0.0"} + appInstalled,
                     .value = "app 1.0.0"},
            KillCase{.name = "UpgradeAfterTheOldVersionsUninstallActions",
                     .before = Before::Installed,
                     .command = {"upgrade"},
                     .place = "journal-written:1",
                     .found = putBack,
                     .log = appInstalled + appUninstalled + appInstalled,
                     .value = "app 1.0.0"},
            KillCase{.name = "UpgradeBeforeTheNewVersionsCommit",
                     .before = Before::Installed,
                     .command = {"upgrade"},
                     .place = "before-commit:2",
                     .found = putBack,
                     .log = appInstalled + appUninstalled + appInstalled,
                     .value = "app 1.0.0"},
            KillCase{.name = "ContinuedUpgradeBeforeTheNewVersionsCommit",
                     .before = Before::Postponed,
                     .command = {"continue-postponed"},
                     .place = "before-commit:2",
                     .found = putBack,
                     .log = appInstalled + appUninstalled + appInstalled,
                     .value = "app 1.0.0"},
            KillCase{.name = "UninstallBeforeItsCommit",
                     .before = Before::Installed,
                     .command = {"uninstall", "app"},
                     .place = "before-commit",
                     .found = putBack,
                     .log = appInstalled + appUninstalled + appInstalled,
                     .value = "app 1.0.0"},
            // The failed upgrade's undoing runs the old version's install
            // actions again; stopped before they have all run, the next
            // command runs them, from the first.
            KillCase{.name = "FailedUpgradeBeforeTheOldVersionsActionsComeBack",
                     .before = Before::InTheWay,
                     .command = {"upgrade"},
                     .place = "action-rolling-back:1",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled + appUninstalled + appInstalled,
                     .value = "app 1.0.0"},
            KillCase{.name = "FailedUpgradeWhileTheOldVersionsActionsComeBack",
                     .before = Before::InTheWay,
                     .command = {"upgrade"},
                     .place = "action-rolling-back:3",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled + appUninstalled + appInstalled + appInstalled,
                     .value = "app 1.0.0"}),
        ::testing::Values(Next::Check, Next::InstallOfAnother)),
    [](const ::testing::TestParamInfo<KillAndNext>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Next::Check ? "ThenCheck" : "ThenInstallOfAnother");
    });

} // namespace
} // namespace zentor::support
