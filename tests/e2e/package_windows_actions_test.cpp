#include "package_commands.h"
#include "platform/service_store.h"
#include "qt_printers.h"
#include "stand_in_tools.h"
#include "windows_machine.h"

#include <QFileInfo>

namespace zentor::support {
namespace {

// The package "suite" offered by the repository, with its actions on a
// machine that holds other programs' services, drivers, values and links.
// Its program waits for the test when the run has SUITE_MEETING set: it
// writes "started" into that folder and ends once "release" is there.
class PackageWindowsActions : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        PublishedPackage suite{.name = "suite", .actionsJson = suiteActionsJson()};
        const QMap<QString, QByteArray> files = suiteFiles();
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            suite.files.insert("InstallDirectory/" + file.key(), file.value());
        suite.files.remove(selfTest);
        suite.editPayload = [](test::PayloadBuilder& payload) {
            payload
                .dataFile(selfTest, "#!/bin/sh\n"
                                    "[ -n \"$SUITE_MEETING\" ] || exit 0\n"
                                    "touch \"$SUITE_MEETING/started\"\n"
                                    "while [ ! -e \"$SUITE_MEETING/release\" ]; do sleep 0.05; done\n")
                .mode(0755);
        };
        publish(suite);
    }

    static constexpr const char* selfTest = "InstallDirectory/bin/self-test.sh";

    WindowsMachine machine{runner};
};

TEST_F(PackageWindowsActions, InstallCheckRepairAndUninstallChangeTheMachineAndRestoreIt)
{
    const Snapshot before = snapshot();

    RunResult result = zentor({"install", "suite"}, "plain");
    ASSERT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    WindowsMachine::expectSuiteInstalled(installation.installDir());

    result = zentor({"check"}, "plain");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "RepairMode: None\n");

    ASSERT_TRUE(WindowsMachine::deleteInstallPath());
    result = zentor({"check"}, "plain");
    EXPECT_EQ(result.standardOutput, "RepairMode: Light\nThere are 1 value(s) for Packages:\n- suite\n");

    result = zentor({"uninstall", "suite"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(differences(before, snapshot()), QStringList{});
}

// The suite's program runs after its driver, service, links and special
// directory, and before its registry value: stopped there, by Ctrl-C or the
// JSON front end's abort request, the run takes back what the actions did,
// and the package with them.
class PackageWindowsActionsStopped : public PackageWindowsActions, public ::testing::WithParamInterface<bool> {};

TEST_P(PackageWindowsActionsStopped, LeavesTheMachineAsItWas)
{
    const bool interrupt = GetParam();
    const Snapshot before = snapshot();
    auto run = runner.start(installation.at({"--format", interrupt ? "plain" : "json", "install", "suite"}),
                            {.environment = {{"SUITE_MEETING", toolFolder()}}});
    ASSERT_TRUE(waitUntilStarted());
    EXPECT_TRUE(platform::queryService("SuiteSvc").has_value());
    EXPECT_TRUE(QFileInfo::exists(WindowsMachine::folder(platform::KnownFolder::Desktop) + "/suite.lnk"));
    EXPECT_EQ(WindowsMachine::installPath(), std::nullopt);

    interrupt ? run->interrupt() : run->requestAbort();
    ASSERT_TRUE(waitForLog("Abort requested."));
    releaseTool();
    const RunResult result = run->finish();

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(differencesBesideIds(before, snapshot()), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Stops, PackageWindowsActionsStopped, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Interrupt" : "AbortRequest");
                         });

// A tool of the machine that fails while the suite's actions run. A failed
// action does not fail the install: the run says which one failed and asks
// for a restart, `check` finds what is missing, and `uninstall` still takes
// off everything the other actions did.
struct FailingToolCase {
    const char* name;
    platform::StandInRule rule;
    QString failedAction;
    QString check;
};

class PackageWindowsActionFailure : public PackageWindowsActions,
                                    public ::testing::WithParamInterface<FailingToolCase> {};

TEST_P(PackageWindowsActionFailure, IsReportedAndUndoneByTheUninstall)
{
    const FailingToolCase& test = GetParam();
    const Snapshot before = snapshot();
    setStandInRules({test.rule});

    RunResult result = zentor({"install", "suite"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning: "),
              (QStringList{"Warning: Failed to run install action \"" + test.failedAction + "\" for package \"suite\"",
                           "Warning: Failed to run install actions."}));
    EXPECT_TRUE(result.standardOutput.contains("PC reboot is required to finish the installation"));
    EXPECT_EQ(installed(), QStringList{"suite 1.0.0 ManualInstallation"});
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, test.check);

    setStandInRules({});
    result = zentor({"uninstall", "suite"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(differences(before, snapshot()), QStringList{});
}

platform::StandInRule failing(const QString& tool, const QString& command, int exitCode)
{
    platform::StandInRule rule;
    rule.tool = tool;
    rule.leadingArguments = QStringList{command};
    rule.exitCode = exitCode;
    return rule;
}

const QString nothingToRepair = "RepairMode: None\n";
const QString lightRepair = "RepairMode: Light\nThere are 1 value(s) for Packages:\n- suite\n";

INSTANTIATE_TEST_SUITE_P(
    Tools, PackageWindowsActionFailure,
    ::testing::Values(
        FailingToolCase{"DriverInstaller", failing("mebroskan_64", "install", 1), "win-driver", lightRepair},
        FailingToolCase{"ServiceCreation", failing("sc", "create", 1073), "win-service", lightRepair},
        // The service is there, stopped, and counts as installed.
        FailingToolCase{"ServiceStart", failing("sc", "start", 1053), "win-service", nothingToRepair},
        FailingToolCase{"ServicePermissions", failing("sc", "sdset", 5), "win-service", nothingToRepair}),
    [](const ::testing::TestParamInfo<FailingToolCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zentor::support
