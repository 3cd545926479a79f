/*
 * Sets up an installation without any install run: the suite's files are written into a temporary
 * directory and registered as package "suite", together with each action parsed from
 * suiteActionsJson. zentor then runs those actions on the simulated Windows machine it shares with
 * the test. A snapshot taken first shows that install, check, a light repair and uninstall leave
 * the machine as they found it.
 */
#include "act/action_row_encoding.h"
#include "action_recorder.h"
#include "actparser/actions_parser.h"
#include "e2e_support.h"
#include "qt_printers.h"
#include "runner/zentor_runner.h"
#include "windows_machine.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

using registry::InstalledFile;
using types::DirectoryKey;

// A machine with some history, and an installation whose registry records
// the package "suite" with its actions, as the install step records them.
// The runs of zentor share the machine's system root with the test.
class WindowsActionsEndToEnd : public ::testing::Test {
protected:
    // Registers the files the way the install step would, each under InstallDirectory.
    WindowsActionsEndToEnd()
    {
        const QMap<QString, QByteArray> files = suiteFiles();
        std::vector<InstalledFile> installed;
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            writeFile(installDir.filePath(file.key()), file.value());
            installed.push_back({file.key(), DirectoryKey::InstallDirectory, false});
        }
        // Owner read and execute only, so the run-executable action can start the script.
        QFile::setPermissions(installDir.filePath("bin/self-test.sh"), QFile::ReadOwner | QFile::ExeOwner);
        recordSuite(installed);
    }

    // Each parsed action is a variant; it is visited and stored as the row actionRow makes for the
    // id installPackage gave "suite".
    void recordSuite(const std::vector<InstalledFile>& files)
    {
        std::expected<registry::PackageRegistry, registry::err::Error> registry =
            registry::PackageRegistry::create(installDir.filePath("zentor.registry"), "win32-release-amd64");
        ASSERT_TRUE(registry.has_value());
        const actparser::ActionsParser::Result actions = actparser::ActionsParser().parse(suiteActionsJson());
        ASSERT_TRUE(actions.has_value());
        testing::ActionRecorder recorder(*registry);
        const int suite = recorder.installPackage("suite", files);
        for (const types::Action& action : *actions)
            std::visit([&](const auto& record) { recorder.record(suite, registry::actionRow(suite, record)); },
                       action);
    }

    // Every run reads plain output and works on this test's directory.
    RunResult run(const QStringList& arguments) const
    {
        return runner.run(QStringList{"--format", "plain", "--installdir", installDir.path()} + arguments);
    }

    // Declared before machine, because members are built in declaration order and machine takes
    // the runner in its constructor.
    ZentorRunner runner;
    WindowsMachine machine{runner};
    QTemporaryDir installDir;
};

TEST_F(WindowsActionsEndToEnd, InstallCheckRepairAndUninstallOnTheMachine)
{
    // Taken before any action, so the uninstall at the end can be compared against it.
    const Snapshot before = machine.snapshot();
    const QString noRepair = "RepairMode: None\n";
    const QString lightRepair = "RepairMode: Light\nThere are 1 value(s) for Packages:\n- suite\n";
    const QString finished = "Starting install-actions for: suite\nFinished actions for suite\nDone\n";

    RunResult result = run({"run-actions", "install", "suite"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, finished);

    WindowsMachine::expectSuiteInstalled(installDir.path());

    result = run({"check"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, noRepair);

    // A value gone is a light repair; running the install actions again mends it.
    ASSERT_TRUE(WindowsMachine::deleteInstallPath());
    result = run({"check"});
    EXPECT_EQ(result.standardOutput, lightRepair);
    result = run({"run-actions", "install", "suite"});
    EXPECT_EQ(result.standardOutput, finished);
    EXPECT_EQ(run({"check"}).standardOutput, noRepair);

    // Once the uninstall actions have run, the machine matches the snapshot taken before. check
    // then reports the same light repair for suite as when the value was deleted.
    result = run({"run-actions", "uninstall", "suite"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, "Starting uninstall-actions for: suite\nFinished actions for suite\nDone\n");
    EXPECT_EQ(differences(before, machine.snapshot()), QStringList{});
    EXPECT_EQ(run({"check"}).standardOutput, lightRepair);
}

} // namespace
} // namespace zentor::support
