#include "act/action_row_encoding.h"
#include "action_recorder.h"
#include "platform/driver_store.h"
#include "platform/known_folder.h"
#include "platform/registry_data.h"
#include "platform/registry_store.h"
#include "platform/service_store.h"
#include "platform/shell_link.h"
#include "platform/system_root.h"
#include "qt_printers.h"
#include "runner/zentor_runner.h"
#include "scoped_environment.h"
#include "snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zentor::support {
namespace {

using platform::RegistryRoot;
using registry::InstalledFile;
using types::DirectoryKey;

const QString suiteKey = QStringLiteral("SOFTWARE\\Hemlund\\Suite");

// A machine with some history, and an installation whose registry records
// the package "suite" with one action of each kind, as the install step
// records them. The runs of zentor share the machine's system root with the
// test.
class WindowsActionsEndToEnd : public ::testing::Test {
protected:
    WindowsActionsEndToEnd()
        : rootVariable("ZENTOR_SYSTEM_ROOT", runner.systemRoot().toLocal8Bit())
    {
        platform::resetSystemRoot();
        prepareMachine();
        for (const QString file : {"bin/suite.exe", "bin/suite-service.exe", "drivers/suite.inf"})
            writeFile(installDir.filePath(file), "contents of " + file.toUtf8());
        writeFile(installDir.filePath("bin/self-test.sh"), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(installDir.filePath("bin/self-test.sh"), QFile::ReadOwner | QFile::ExeOwner);
        recordSuite();
    }
    ~WindowsActionsEndToEnd() override { platform::resetSystemRoot(); }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // What a machine holds before the suite: its vendor's key with a value,
    // another service, another driver, links and data of other programs.
    void prepareMachine()
    {
        ASSERT_TRUE(platform::createRegistryKey(RegistryRoot::LocalMachine, suiteKey).has_value());
        ASSERT_TRUE(platform::setRegistryValue(RegistryRoot::LocalMachine, suiteKey, "Owner",
                                               platform::registryString("Hemlund"))
                        .has_value());
        ASSERT_TRUE(platform::createService({"Spooler", "Print Spooler", "\"C:\\spoolsv.exe\"",
                                             platform::ServiceStartType::Auto, {}})
                        .has_value());
        writeFile(machineFolder(platform::KnownFolder::ProgramData) + "/Other/settings.ini", "[x]\n");
        // The vendor's folder, which the suite's special directory goes into
        // and which outlives it: only the directory itself is removed.
        writeFile(machineFolder(platform::KnownFolder::ProgramData) + "/Hemlund/Tools/tools.ini", "[x]\n");
        writeFile(machineFolder(platform::KnownFolder::Desktop) + "/Other.lnk", "not ours\n");
        writeFile(machineFolder(platform::KnownFolder::StartMenu) + "/Other/Other.lnk", "not ours\n");
        const QString otherInf = other.filePath("other.inf");
        writeFile(otherInf, "[Version]\nClass=Other\n");
        ASSERT_TRUE(platform::addDriverToStore(otherInf).has_value());
    }

    static QString machineFolder(platform::KnownFolder folder) { return platform::knownFolderPath(folder).value_or(""); }

    void recordSuite()
    {
        std::expected<registry::PackageRegistry, registry::err::Error> registry =
            registry::PackageRegistry::create(installDir.filePath("zentor.registry"), "win32-release-amd64");
        ASSERT_TRUE(registry.has_value());
        testing::ActionRecorder recorder(*registry);
        const int suite = recorder.installPackage(
            "suite", {{"bin/suite.exe", DirectoryKey::InstallDirectory, false},
                      {"bin/suite-service.exe", DirectoryKey::InstallDirectory, false},
                      {"bin/self-test.sh", DirectoryKey::InstallDirectory, false},
                      {"drivers/suite.inf", DirectoryKey::InstallDirectory, false}});
        const auto record = [&](const auto& action) { recorder.record(suite, registry::actionRow(suite, action)); };
        record(types::WinDriverAction{"InstallDirectory/drivers/suite.inf", {"Spooler"}, {}, false});
        record(types::WinServiceAction{"InstallDirectory/bin/suite-service.exe", "SuiteSvc", "Hemlund Suite", "",
                                       types::ServiceStartup::Auto, {}, {types::ServicePermission::UserStartable}});
        record(types::WinRegistryAction{"HKLM/SOFTWARE/Hemlund/Suite", "Settings/InstallPath",
                                        QString("InstallDirectory/bin"), true, true});
        record(types::WinStartMenuShortcutAction{"InstallDirectory/bin/suite.exe", "Hemlund Suite", "Suite",
                                                 "InstallDirectory/bin/suite.exe", 1});
        record(types::WinDesktopShortcutAction{"InstallDirectory/bin/suite.exe", "", "", 0});
        record(types::SpecialDirectoryAction{"WindowsProgramData/Hemlund/Suite", true, true});
        record(types::WinSetEventAction{"Global\\suite-ready", 0, types::ActionStage::All});
        record(types::RunExecutableAction{"InstallDirectory/bin/self-test.sh", {}, {}, {"--check"}, {0}});
        record(types::DebugMessageAction{"suite actions"});
    }

    RunResult run(const QStringList& arguments) const
    {
        return runner.run(QStringList{"--format", "plain", "--installdir", installDir.path()} + arguments);
    }

    // The machine as a file tree, without the stand-in's call log and the
    // named events, which only live while their creators run.
    Snapshot machine() const { return Snapshot().addTree("system", runner.systemRoot(), {"stand-in", "events"}); }

    std::optional<platform::RegistryValue> installPath() const
    {
        const auto value = platform::queryRegistryValue(RegistryRoot::LocalMachine, suiteKey + "\\Settings",
                                                        "InstallPath");
        return value ? std::optional(*value) : std::nullopt;
    }

    ZentorRunner runner;
    ScopedEnvironmentVariable rootVariable;
    QTemporaryDir installDir;
    QTemporaryDir other;
};

TEST_F(WindowsActionsEndToEnd, InstallCheckRepairAndUninstallOnTheMachine)
{
    const Snapshot before = machine();
    const QString noRepair = "RepairMode: None\n";
    const QString lightRepair = "RepairMode: Light\nThere are 1 value(s) for Packages:\n- suite\n";
    const QString finished = "Starting install-actions for: suite\nFinished actions for suite\nDone\n";

    RunResult result = run({"run-actions", "install", "suite"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, finished);

    // Each kind has left its mark.
    const auto service = platform::queryService("suitesvc");
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(service->state, platform::ServiceState::Running);
    EXPECT_EQ(service->definition.displayName, "Hemlund Suite");
    EXPECT_TRUE(service->securityDescriptor.contains("(A;;RP;;;AU)S:")) << service->securityDescriptor.toStdString();
    EXPECT_TRUE(platform::isDriverInStore(installDir.filePath("drivers/suite.inf")));
    EXPECT_EQ(installPath(), platform::registryString(QString(installDir.path() + "/bin").replace('/', '\\')));
    const QString suiteExe = installDir.path() + "/bin/suite.exe";
    const auto startMenuLink =
        platform::readShellLink(machineFolder(platform::KnownFolder::StartMenu) + "/Hemlund Suite/Suite.lnk");
    ASSERT_TRUE(startMenuLink.has_value());
    EXPECT_EQ(startMenuLink->target, suiteExe);
    EXPECT_EQ(startMenuLink->workingDirectory, QFileInfo(installDir.path() + "/bin").canonicalFilePath());
    // The loader puts the installation directory into the target alone.
    EXPECT_EQ(startMenuLink->iconPath, "InstallDirectory/bin/suite.exe");
    EXPECT_EQ(startMenuLink->iconIndex, 1);
    EXPECT_EQ(platform::readShellLink(machineFolder(platform::KnownFolder::Desktop) + "/suite.lnk")->target, suiteExe);
    const QString dataDirectory = machineFolder(platform::KnownFolder::ProgramData) + "/Hemlund/Suite";
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(dataDirectory).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0777u);

    result = run({"check"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, noRepair);

    // A value gone is a light repair; running the install actions again mends it.
    ASSERT_TRUE(platform::deleteRegistryValue(RegistryRoot::LocalMachine, suiteKey + "\\Settings", "InstallPath"));
    result = run({"check"});
    EXPECT_EQ(result.standardOutput, lightRepair);
    result = run({"run-actions", "install", "suite"});
    EXPECT_EQ(result.standardOutput, finished);
    EXPECT_EQ(run({"check"}).standardOutput, noRepair);

    result = run({"run-actions", "uninstall", "suite"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, "Starting uninstall-actions for: suite\nFinished actions for suite\nDone\n");
    EXPECT_EQ(differences(before, machine()), QStringList{});
    EXPECT_EQ(run({"check"}).standardOutput, lightRepair);
}

} // namespace
} // namespace zentor::support
