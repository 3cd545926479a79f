// Runs stopped, as "kill -9" stops them, after a package's commit and before
// its install actions have all run (builds for testing only), and the
// command that comes next.
#include "installation_agreement.h"
#include "package_commands.h"
#include "qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

namespace zentor::support {
namespace {

struct KillCase {
    const char* name;
    // app 1.0.0 installed first, 2.0.0 offered.
    bool upgrade = false;
    QStringList command;
    // Where the run is stopped.
    QString place;
    // What the next command says it found.
    QString found;
    // The log of app's programs once the next command has ended.
    QStringList log;
};

enum class Next { Check, InstallOfAnother };

using KillAndNext = std::tuple<KillCase, Next>;

// app's two install actions run its program, which writes its first
// argument as a line of a log outside the installation; so do its two
// uninstall actions.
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
        package.actionsJson = ("[" + actions.join(", ") + "]").toUtf8();
        return package;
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
    if (test.upgrade) {
        ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
        offer(app("2.0.0"));
    }
    const RunResult killed = zentor(test.command, "json", {.environment = {{"ZENTOR_TEST_STOP_AT", test.place}}});
    ASSERT_TRUE(killed.crashed) << test.place.toStdString() << " not reached: " << killed.standardOutput.toStdString();

    const RunResult result = next == Next::Check ? zentor({"check"}, "plain") : zentor({"install", "other"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_TRUE(result.standardOutput.startsWith("Warning: " + test.found + "\n")) << result.standardOutput.toStdString();
    EXPECT_EQ(actionLog(), test.log);
    EXPECT_EQ(agreement.disagreements().join('\n'), "");
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    EXPECT_EQ(actionLog(), test.log);
}

const QStringList appInstalled{"install one 1.0.0", "install two 1.0.0"};

INSTANTIATE_TEST_SUITE_P(
    Places, PackageKillInActions,
    ::testing::Combine(
        ::testing::Values(
            KillCase{.name = "InstallJustAfterItsCommit",
                     .command = {"install", "app"},
                     .place = "change-committed",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled},
            KillCase{.name = "InstallBeforeItsFirstAction",
                     .command = {"install", "app"},
                     .place = "action-starting:1",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled},
            // The package's actions run again from the first.
            KillCase{.name = "InstallBetweenItsActions",
                     .command = {"install", "app"},
                     .place = "action-starting:2",
                     .found = "Interrupted run finished: app.",
                     .log = {"install one 1.0.0", "install one 1.0.0", "install two 1.0.0"}},
            // The old version's uninstall actions ran before its files went;
            // only the new version's install actions are left.
            KillCase{.name = "UpgradeJustAfterItsCommit",
                     .upgrade = true,
                     .command = {"upgrade"},
                     .place = "change-committed",
                     .found = "Interrupted run finished: app.",
                     .log = appInstalled + QStringList{"uninstall one 1.0.0", "uninstall two 1.0.0",
                                                       "install one 2.0.0", "install two 2.0.0"}},
            KillCase{.name = "InstallSkippingAllActions",
                     .command = {"install", "app", "--skip-all-actions"},
                     .place = "change-committed",
                     .found = "Interrupted run found: nothing was left to undo.",
                     .log = {}},
            // The run's filters hold for what it left.
            KillCase{.name = "InstallSkippingItsPrograms",
                     .command = {"install", "app", "--skip-actions", "app:run-executable"},
                     .place = "change-committed",
                     .found = "Interrupted run finished: app.",
                     .log = {}}),
        ::testing::Values(Next::Check, Next::InstallOfAnother)),
    [](const ::testing::TestParamInfo<KillAndNext>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Next::Check ? "ThenCheck" : "ThenInstallOfAnother");
    });

} // namespace
} // namespace zentor::support
