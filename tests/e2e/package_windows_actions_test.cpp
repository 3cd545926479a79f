#include "package_commands.h"

#include "case_name.h"
#include "qt_printers.h"
#include "stand_in_tools.h"
#include "windows_machine.h"
#include "winsim/registry_store.h"
#include "winsim/service_store.h"
#include "winsim/shell_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace zentor::support {
namespace {

const QString nothingToRepair = "RepairMode: None\n";
const QString lightRepair = "RepairMode: Light\nThere are 1 value(s) for Packages:\n- suite\n";

// The package "suite" offered by the repository, with its actions on a
// machine that holds other programs' services, drivers, values and links.
class PackageWindowsActions : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish(suitePackage("1.0.0"));
    }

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
class PackageWindowsActionsStopped : public PackageWindowsActions, public ::testing::WithParamInterface<Stop> {};

TEST_P(PackageWindowsActionsStopped, LeavesTheMachineAsItWas)
{
    const Stop stop = GetParam();
    const Snapshot before = snapshot();
    auto run = runner.start(installation.at({"--format", formatFor(stop), "install", "suite"}),
                            {.environment = {{"SUITE_MEETING", toolFolder()}}});
    ASSERT_TRUE(waitUntilStarted());
    EXPECT_TRUE(winsim::queryService("SuiteSvc").has_value());
    EXPECT_TRUE(QFileInfo::exists(WindowsMachine::folder(winsim::KnownFolder::Desktop) + "/suite.lnk"));
    EXPECT_EQ(WindowsMachine::installPath(), std::nullopt);

    stopRun(*run, stop);
    ASSERT_TRUE(waitForLog("Abort requested."));
    releaseTool();
    const RunResult result = run->finish();

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(differencesBesideIds(before, snapshot()), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Stops, PackageWindowsActionsStopped, ::testing::Values(Stop::Interrupt, Stop::AbortRequest),
                         test::caseName);

// A check judges what the machine holds and makes nothing of it. With the
// folders of the suite's links gone, it answers that the suite needs its
// actions again, and they stay gone; so does the device-metadata store, gone
// with the file of another package that it held, which only the install of
// that package made.
TEST_F(PackageWindowsActions, ACheckMakesNoFolderOfTheMachine)
{
    const QString desktop = runner.systemRoot() + "/Desktop";
    const QString startMenu = runner.systemRoot() + "/StartMenu";
    const QString store = runner.systemRoot() + "/DeviceMetadataStore";
    ASSERT_EQ(zentor({"install", "suite"}).exitCode, 0);
    ASSERT_FALSE(QFileInfo::exists(store));
    for (const QString& folder : {desktop, startMenu})
        ASSERT_TRUE(QDir(folder).removeRecursively());
    Snapshot before = machine.snapshot();

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, lightRepair);
    EXPECT_EQ(differences(before, machine.snapshot()), QStringList{});

    publish({.name = "meta", .files = {{"WindowsDevicesMetadata/meta/meta.devicemetadata-ms", "meta"}}});
    ASSERT_EQ(zentor({"install", "meta"}).exitCode, 0);
    EXPECT_EQ(contentOf(store + "/meta/meta.devicemetadata-ms"), "meta");
    ASSERT_TRUE(QDir(store).removeRecursively());
    before = machine.snapshot();

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "RepairMode: Regular\nThere are 1 value(s) for Packages:\n- meta\n");
    EXPECT_EQ(differences(before, machine.snapshot()), QStringList{});
}

// A run killed while the suite's program runs has registered the package
// with only part of its actions done: check closes the run's history and,
// since the package's change was committed, has nothing to undo; it runs
// the package's install actions, those done before the kill a second time,
// and finds the machine as a whole install leaves it. The uninstall takes
// all of it off again.
TEST_F(PackageWindowsActions, AKilledRunIsFoundByCheckAndUndoneByTheUninstall)
{
    const Snapshot before = snapshot();
    auto run = runner.start(installation.at({"--format", "json", "install", "suite"}),
                            {.environment = {{"SUITE_MEETING", toolFolder()}}});
    ASSERT_TRUE(waitUntilStarted());
    ASSERT_EQ(::kill(pid_t(run->processId()), SIGKILL), 0);
    EXPECT_TRUE(run->finish().crashed);
    releaseTool();

    EXPECT_EQ(installed(), QStringList{"suite 1.0.0 ManualInstallation"});
    EXPECT_EQ(WindowsMachine::installPath(), std::nullopt);
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "Warning: Interrupted run finished: suite.\n" + nothingToRepair);
    WindowsMachine::expectSuiteInstalled(installation.installDir());
    const RunResult result = zentor({"uninstall", "suite"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(differences(before, snapshot()), QStringList{});
}

// A tool of the machine that fails while the suite's actions run. A failed
// action does not fail the install: the run says which one failed and asks
// for a restart, `check` finds what is missing, and `uninstall` still takes
// off everything the other actions did.
struct FailingToolCase {
    const char* name;
    winsim::StandInRule rule;
    QString failedAction;
    QString check;
};

void PrintTo(const FailingToolCase& test, std::ostream* out)
{
    *out << test.name;
}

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

winsim::StandInRule failing(const QString& tool, const QString& command, int exitCode)
{
    winsim::StandInRule rule;
    rule.tool = tool;
    rule.leadingArguments = QStringList{command};
    rule.exitCode = exitCode;
    return rule;
}


INSTANTIATE_TEST_SUITE_P(
    Tools, PackageWindowsActionFailure,
    ::testing::Values(FailingToolCase{.name = "DriverInstaller",
                                      .rule = failing("mebroskan_64", "install", 1),
                                      .failedAction = "win-driver",
                                      .check = lightRepair},
                      FailingToolCase{.name = "ServiceCreation",
                                      .rule = failing("sc", "create", 1073),
                                      .failedAction = "win-service",
                                      .check = lightRepair},
                      // The service is there, stopped, and counts as installed.
                      FailingToolCase{.name = "ServiceStart",
                                      .rule = failing("sc", "start", 1053),
                                      .failedAction = "win-service",
                                      .check = nothingToRepair},
                      FailingToolCase{.name = "ServicePermissions",
                                      .rule = failing("sc", "sdset", 5),
                                      .failedAction = "win-service",
                                      .check = nothingToRepair}),
    test::caseName);

// Actions of most kinds for a product of the suite's vendor: the product's
// own key, a value beside other products' in a shared key, a link in the
// vendor's Start Menu folder, a data folder beside the others.
QByteArray productActionsJson(const QString& name)
{
    return QStringLiteral(R"([
        {"action": "win-driver", "inf": "InstallDirectory/%1/%1.inf"},
        {"action": "win-service", "target": "InstallDirectory/%1/%1-service.exe", "name": "%1Svc",
         "display-name": "%1 service", "startup": "auto", "permissions": ["user-startable"]},
        {"action": "win-registry", "entry": "HKLM/SOFTWARE/Hemlund/%1", "key": "Settings/Path",
         "value": "InstallDirectory/%1", "type": "REG_SZ", "overwrite": true, "remove": true},
        {"action": "win-registry", "entry": "HKLM/SOFTWARE/Hemlund/Products", "key": "%1",
         "value": "InstallDirectory/%1", "type": "REG_SZ", "overwrite": true, "remove": true},
        {"action": "win-sm-shortcut", "target": "InstallDirectory/%1/%1.exe", "folder": "Hemlund", "name": "%1"},
        {"action": "win-desktop-shortcut", "target": "InstallDirectory/%1/%1.exe"},
        {"action": "special-directory", "path": "WindowsProgramData/Hemlund/%1", "user-writable": true,
         "remove": true},
        {"action": "win-set-event", "name": "Global\\%1-ready"}
    ])")
        .arg(name)
        .toUtf8();
}

// The product's package; the machine gets the vendor's keys that its
// values go into (an uninstall leaves the key an action names, and so a
// run that is taken back).
PublishedPackage productPackage(const QString& name)
{
    for (const QString& key : {name, QStringLiteral("Products")})
        EXPECT_TRUE(winsim::createRegistryKey(winsim::RegistryRoot::LocalMachine, "SOFTWARE\\Hemlund\\" + key));
    PublishedPackage product{.name = name, .actionsJson = productActionsJson(name)};
    for (const QString& file : {name + ".inf", name + "-service.exe", name + ".exe"})
        product.files.insert("InstallDirectory/" + name + "/" + file, file.toUtf8());
    return product;
}

// A run that fails or is stopped after actions changed the machine: it
// takes back what they did and leaves the machine and the registry as they
// were. The suite's program runs after its driver, service, links and data
// folder: a stopped run is stopped there.
struct UndoCase {
    const char* name;
    bool suiteInstalled;
    bool newVersionOffered;
    // A file of the new version that is in the way: its install fails.
    bool newVersionBlocked;
    QStringList command;
};

void PrintTo(const UndoCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageWindowsActionsUndone : public PackageWindowsActions, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(PackageWindowsActionsUndone, LeaveTheMachineAsItWas)
{
    const UndoCase& test = GetParam();
    publish(productPackage("tools"));
    if (test.suiteInstalled) {
        ASSERT_EQ(zentor({"install", "suite"}).exitCode, 0);
    }
    if (test.newVersionOffered) {
        PublishedPackage newVersion = suitePackage("2.0.0");
        newVersion.files.insert("InstallDirectory/bin/suite.exe", "contents of version 2");
        if (test.newVersionBlocked) {
            newVersion.files.insert("InstallDirectory/blocked.txt", "version 2");
            QFile blocker(installPath("blocked.txt"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        publish(newVersion);
    }
    const QStringList installedBefore = installed();
    const Snapshot before = snapshot();

    auto run = runner.start(installation.at(QStringList{"--format", "json"} + test.command),
                            {.environment = {{"SUITE_MEETING", toolFolder()}}});
    if (!test.newVersionBlocked) {
        ASSERT_TRUE(waitUntilStarted());
        run->requestAbort();
        ASSERT_TRUE(waitForLog("Abort requested."));
    }
    releaseTool();
    const RunResult result = run->finish();

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(installed(), installedBefore);
    EXPECT_EQ(differencesBesideIds(before, snapshot()), QStringList{});
    EXPECT_EQ(temporaryEntries(), QStringList{});
    if (test.suiteInstalled) {
        EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PackageWindowsActionsUndone,
    ::testing::Values(UndoCase{.name = "UpgradeWhoseInstallFails",
                               .suiteInstalled = true,
                               .newVersionOffered = true,
                               .newVersionBlocked = true,
                               .command = {"upgrade"}},
                      UndoCase{.name = "UpgradeStoppedInAnInstallAction",
                               .suiteInstalled = true,
                               .newVersionOffered = true,
                               .newVersionBlocked = false,
                               .command = {"upgrade"}},
                      UndoCase{.name = "UninstallStoppedInAnUninstallAction",
                               .suiteInstalled = true,
                               .newVersionOffered = false,
                               .newVersionBlocked = false,
                               .command = {"uninstall", "suite"}},
                      UndoCase{.name = "InstallOfTwoStoppedInAnAction",
                               .suiteInstalled = false,
                               .newVersionOffered = false,
                               .newVersionBlocked = false,
                               .command = {"install", "tools", "suite"}}),
    test::caseName);

// Two installations on one machine, each with a product of the same vendor,
// installed and uninstalled at the same time: the stores of the machine
// (registry hive, services, drivers, links, events) lose nothing of either.
TEST_F(PackageWindowsActions, TwoInstallationsChangeTheMachineAtOnce)
{
    RepositoryInstallation other(runner);
    other.initWithRepositories({repository.url()});
    repository.publish(productPackage("alpha"));
    publish(productPackage("beta"));
    ASSERT_EQ(other.run({"update"}).exitCode, 0);
    const Snapshot before = machine.snapshot();

    const auto both = [&](const QString& command) {
        auto alpha = runner.start(installation.at({"--format", "plain", command, "alpha"}));
        auto beta = runner.start(other.at({"--format", "plain", command, "beta"}));
        for (const RunResult& result : {alpha->finish(), beta->finish()}) {
            EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
            EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning: "), QStringList{})
                << result.standardError.toStdString();
        }
    };
    for (int round = 0; round < 5 && !HasFailure(); ++round) {
        both("install");
        for (const QString name : {"alpha", "beta"}) {
            EXPECT_TRUE(winsim::queryService(name + "Svc").has_value()) << name.toStdString();
            EXPECT_TRUE(winsim::queryRegistryValue(winsim::RegistryRoot::LocalMachine, "SOFTWARE\\Hemlund\\Products",
                                                     name)
                            .has_value())
                << name.toStdString();
            EXPECT_TRUE(QFileInfo::exists(WindowsMachine::folder(winsim::KnownFolder::StartMenu) + "/Hemlund/"
                                          + name + ".lnk"))
                << name.toStdString();
        }
        both("uninstall");
        EXPECT_EQ(differences(before, machine.snapshot()), QStringList{}) << "round " << round;
    }
}

// A registry value deeper than Windows nests keys, or under a key name
// longer than it allows, is refused as a failed action before anything is
// written: the hive stays readable, the other packages' values check as
// they were, and the uninstall has nothing to repair.
TEST_F(PackageWindowsActions, ARegistryPathBeyondWindowsLimitsFailsOnlyItsAction)
{
    ASSERT_EQ(zentor({"install", "suite"}, "plain").exitCode, 0);
    const QString registryFolder = runner.systemRoot() + "/registry";
    const QString tooDeep = QString("a/").repeated(600) + "name";
    const QString tooLong = QString(256, QLatin1Char('k')) + "/name";
    for (const QString& key : {tooDeep, tooLong}) {
        SCOPED_TRACE(key.left(20).toStdString());
        publish({.name = "deep",
                 .actionsJson = QStringLiteral(R"([{"action": "win-registry", "entry": "HKLM/SOFTWARE/Deep",
                                                   "key": "%1", "value": 1, "type": "REG_DWORD"}])")
                                    .arg(key)
                                    .toUtf8()});
        const Snapshot before = snapshot();
        QFile hive(registryFolder + "/HKLM");
        ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
        const QByteArray kept = hive.readAll();
        hive.close();

        RunResult result = zentor({"install", "deep"}, "plain");
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
        EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning: "),
                  QStringList({"Warning: Failed to run install action \"win-registry\" for package \"deep\"",
                               "Warning: Failed to run install actions."}));
        EXPECT_TRUE(result.standardError.contains("deeper or has longer key names than the registry allows"))
            << result.standardError.toStdString();
        ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
        EXPECT_EQ(hive.readAll(), kept);
        hive.close();
        EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
                  "RepairMode: Light\nThere are 1 value(s) for Packages:\n- deep\n");

        result = zentor({"uninstall", "deep"}, "plain");
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
        EXPECT_EQ(differences(before, snapshot()), QStringList{});
        EXPECT_EQ(zentor({"check"}, "plain").standardOutput, nothingToRepair);
    }
}

// Stores of the machine that cannot be used: the actions on them fail and
// say so, the others do their work, check finds the package damaged, and
// the uninstall takes off what was done without touching the broken store.
struct BrokenStoreCase {
    const char* name;
    QStringList filesForFolders{}; // store folders that are files instead
    QByteArray hive{};             // the contents of the HKLM hive, when not empty
    QStringList failingActions;
};

void PrintTo(const BrokenStoreCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageWindowsActionsBrokenStore : public PackageWindowsActions,
                                         public ::testing::WithParamInterface<BrokenStoreCase> {};

TEST_P(PackageWindowsActionsBrokenStore, FailsOnlyItsActions)
{
    const BrokenStoreCase& test = GetParam();
    for (const QString& folder : test.filesForFolders) {
        ASSERT_TRUE(QDir(runner.systemRoot() + "/" + folder).removeRecursively());
        QFile file(runner.systemRoot() + "/" + folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    if (!test.hive.isEmpty()) {
        QFile hive(runner.systemRoot() + "/registry/HKLM");
        ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
        hive.write(test.hive);
    }
    const Snapshot before = snapshot();

    RunResult result = zentor({"install", "suite"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    QStringList warnings;
    for (const QString& action : test.failingActions)
        warnings << "Warning: Failed to run install action \"" + action + "\" for package \"suite\"";
    warnings << "Warning: Failed to run install actions.";
    EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning: "), warnings);
    EXPECT_TRUE(winsim::readShellLink(WindowsMachine::folder(winsim::KnownFolder::Desktop) + "/suite.lnk"));
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, lightRepair);

    result = zentor({"uninstall", "suite"}, "plain");
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(differences(before, snapshot()), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PackageWindowsActionsBrokenStore,
    ::testing::Values(BrokenStoreCase{.name = "HiveThatIsNoJson",
                                      .hive = "{ \"keys\": [",
                                      .failingActions = {"win-registry"}},
                      BrokenStoreCase{.name = "FoldersThatAreFiles",
                                      .filesForFolders = {"services", "drivers", "events"},
                                      .failingActions = {"win-driver", "win-service", "win-set-event"}}),
    test::caseName);

} // namespace
} // namespace zentor::support
