/*
 * Builds the simulated machine and the suite package that the end-to-end tests share. The
 * constructor points ZENTOR_SYSTEM_ROOT at the runner's system root for the machine's lifetime. It
 * resets that root and seeds it with another program's key value, service, driver, links and data.
 * The destructor resets the root again. The static helpers read the suite's traces back through
 * winsim.
 */
#include "windows_machine.h"

#include "e2e_support.h"
#include "qt_printers.h"
#include "winsim/driver_store.h"
#include "winsim/registry_data.h"
#include "winsim/registry_store.h"
#include "winsim/service_store.h"
#include "winsim/shell_link.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zentor::support {

using winsim::KnownFolder;
using winsim::RegistryRoot;

namespace {

// The same key that the registry action names as HKLM/SOFTWARE/…/Suite with slashes; settingsKey
// is where its "Settings/InstallPath" value lands.
const QString suiteKey = QStringLiteral("SOFTWARE\\Hemlund\\Suite");
const QString settingsKey = suiteKey + QStringLiteral("\\Settings");

} // namespace

QByteArray suiteActionsJson()
{
    return R"([
        {"action": "win-driver", "inf": "InstallDirectory/drivers/suite.inf", "temp-stop-svc": ["Spooler"]},
        {"action": "win-service", "target": "InstallDirectory/bin/suite-service.exe", "name": "SuiteSvc",
         "display-name": "Hemlund Suite", "startup": "auto", "permissions": ["user-startable"]},
        {"action": "win-registry", "entry": "HKLM/SOFTWARE/Hemlund/Suite", "key": "Settings/InstallPath",
         "value": "InstallDirectory/bin", "type": "REG_SZ", "overwrite": true, "remove": true},
        {"action": "win-sm-shortcut", "target": "InstallDirectory/bin/suite.exe", "folder": "Hemlund Suite",
         "name": "Suite", "icon": "InstallDirectory/bin/suite.exe", "icon-id": 1},
        {"action": "win-desktop-shortcut", "target": "InstallDirectory/bin/suite.exe"},
        {"action": "special-directory", "path": "WindowsProgramData/Hemlund/Suite", "user-writable": true,
         "remove": true},
        {"action": "win-set-event", "name": "Global\\suite-ready"},
        {"action": "run-executable", "path": "InstallDirectory/bin/self-test.sh", "install-args": [],
         "uninstall-args": [], "check-args": ["--check"], "success-exit-codes": [0]},
        {"action": "debug-message", "text": "suite actions"}
    ])";
}

// Three files hold "contents of " and their path; bin/self-test.sh is a script that exits with 0.
QMap<QString, QByteArray> suiteFiles()
{
    QMap<QString, QByteArray> files;
    for (const QString file : {"bin/suite.exe", "bin/suite-service.exe", "drivers/suite.inf"})
        files.insert(file, "contents of " + file.toUtf8());
    files.insert("bin/self-test.sh", "#!/bin/sh\nexit 0\n");
    return files;
}

// The published suite cannot ship the script as a plain file, because it must be executable. It is
// removed from files and added through editPayload with mode 0755 instead. Without SUITE_MEETING
// it exits 0 at once; with it, it polls every 0.05 s until "release" appears.
PublishedPackage suitePackage(const QString& version)
{
    const QString selfTest = QStringLiteral("InstallDirectory/bin/self-test.sh");
    PublishedPackage suite{.name = "suite", .version = version, .actionsJson = suiteActionsJson()};
    const QMap<QString, QByteArray> files = suiteFiles();
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        suite.files.insert("InstallDirectory/" + file.key(), file.value());
    suite.files.remove(selfTest);
    suite.editPayload = [selfTest](test::PayloadBuilder& payload) {
        payload
            .dataFile(selfTest, "#!/bin/sh\n"
                                "[ -n \"$SUITE_MEETING\" ] || exit 0\n"
                                "touch \"$SUITE_MEETING/started\"\n"
                                "while [ ! -e \"$SUITE_MEETING/release\" ]; do sleep 0.05; done\n")
            .mode(0755);
    };
    return suite;
}

// rootVariable is set before the body runs, so the machine is seeded in the root that the runs of
// zentor also use.
WindowsMachine::WindowsMachine(const ZentorRunner& runner)
    : runner(runner)
    , rootVariable("ZENTOR_SYSTEM_ROOT", runner.systemRoot().toLocal8Bit())
{
    // Starts from an empty root, so nothing carried over from another test shows in snapshots.
    winsim::resetSystemRoot();
    EXPECT_TRUE(winsim::createRegistryKey(RegistryRoot::LocalMachine, suiteKey).has_value());
    EXPECT_TRUE(winsim::setRegistryValue(RegistryRoot::LocalMachine, suiteKey, "Owner",
                                           winsim::registryString("Hemlund"))
                    .has_value());
    // The suite's driver action stops Spooler for a while, so that service has to exist
    // beforehand.
    EXPECT_TRUE(winsim::createService(
                    {"Spooler", "Print Spooler", "\"C:\\spoolsv.exe\"", winsim::ServiceStartType::Auto, {}})
                    .has_value());
    writeFile(folder(KnownFolder::ProgramData) + "/Other/settings.ini", "[x]\n");
    // The vendor's folder, which the suite's special directory goes into and
    // which outlives it: only the directory itself is removed.
    writeFile(folder(KnownFolder::ProgramData) + "/Hemlund/Tools/tools.ini", "[x]\n");
    writeFile(folder(KnownFolder::Desktop) + "/Other.lnk", "not ours\n");
    writeFile(folder(KnownFolder::StartMenu) + "/Other/Other.lnk", "not ours\n");
    // The other driver's inf lives in the member directory other, which lasts as long as the
    // machine.
    const QString otherInf = other.filePath("other.inf");
    writeFile(otherInf, "[Version]\nClass=Other\n");
    EXPECT_TRUE(winsim::addDriverToStore(otherInf).has_value());
}

// Leaves the simulated root empty for whatever runs next.
WindowsMachine::~WindowsMachine()
{
    winsim::resetSystemRoot();
}

// Empty when winsim knows no path for the folder.
QString WindowsMachine::folder(KnownFolder folder)
{
    return winsim::knownFolderPath(folder).value_or(QString());
}

// Holds only what addSystemRoot records of the runner's system root.
Snapshot WindowsMachine::snapshot() const
{
    Snapshot machine;
    return addSystemRoot(machine, runner);
}

std::optional<winsim::RegistryValue> WindowsMachine::installPath()
{
    const auto value = winsim::queryRegistryValue(RegistryRoot::LocalMachine, settingsKey, "InstallPath");
    return value ? std::optional(*value) : std::nullopt;
}

// True only when the value existed and was removed.
bool WindowsMachine::deleteInstallPath()
{
    return winsim::deleteRegistryValue(RegistryRoot::LocalMachine, settingsKey, "InstallPath").has_value();
}

// The service is looked up as "suitesvc" although the action names it "SuiteSvc".
void WindowsMachine::expectSuiteInstalled(const QString& installDir)
{
    const auto service = winsim::queryService("suitesvc");
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(service->state, winsim::ServiceState::Running);
    EXPECT_EQ(service->definition.displayName, "Hemlund Suite");
    EXPECT_TRUE(service->securityDescriptor.contains("(A;;RP;;;AU)S:")) << service->securityDescriptor.toStdString();

    EXPECT_TRUE(winsim::isDriverInStore(installDir + "/drivers/suite.inf"));

    // For an installDir of "/t/i", the expected REG_SZ is "\t\i\bin": the slashes are turned into
    // backslashes.
    EXPECT_EQ(installPath(), winsim::registryString(QString(installDir + "/bin").replace('/', '\\')));

    const QString suiteExe = installDir + "/bin/suite.exe";
    const auto startMenuLink = winsim::readShellLink(folder(KnownFolder::StartMenu) + "/Hemlund Suite/Suite.lnk");
    ASSERT_TRUE(startMenuLink.has_value());
    EXPECT_EQ(startMenuLink->target, suiteExe);
    // Compared with the canonical path, so symlinks in the temporary directory's path are resolved
    // first.
    EXPECT_EQ(startMenuLink->workingDirectory, QFileInfo(installDir + "/bin").canonicalFilePath());
    // The loader puts the installation directory into the target alone.
    EXPECT_EQ(startMenuLink->iconPath, "InstallDirectory/bin/suite.exe");
    EXPECT_EQ(startMenuLink->iconIndex, 1);
    const auto desktopLink = winsim::readShellLink(folder(KnownFolder::Desktop) + "/suite.lnk");
    ASSERT_TRUE(desktopLink.has_value());
    EXPECT_EQ(desktopLink->target, suiteExe);

    const QString dataDirectory = folder(KnownFolder::ProgramData) + "/Hemlund/Suite";
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits. The user-writable
    // directory must come out as exactly 0777.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(dataDirectory).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0777u);
}

} // namespace zentor::support
