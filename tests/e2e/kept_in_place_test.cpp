// What a run finds that is not the package's, and the old files a run cut
// short moved aside, are never removed with the run's undo data: they stay
// where they lie, and the user is told where.
#include "file_modes.h"
#include "package_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

const QString usersFolder = "lib/lib.txt";

// lib 1.0.0 installed, lib 2.0.0 offered; the user has made a folder of
// their own, with files in it, where lib had its file lib/lib.txt.
class UsersFolderInAFilesPlace : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib 1"},
                                          {"InstallDirectory/lib/other.txt", "other 1"}}});
        ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
        publish({.name = "lib", .version = "2.0.0",
                 .files = {{"InstallDirectory/lib/lib.txt", "lib 2"}, {"InstallDirectory/lib/other.txt", "other 2"}}});
        ASSERT_TRUE(QFile::remove(installPath(usersFolder)));
        writeFile(installPath(usersFolder + "/mine.txt"), "mine");
        writeFile(installPath(usersFolder + "/deep/notes.txt"), "notes");
        setMode(installPath(usersFolder), 0700);
    }

    void expectTheFolderAsTheUserLeftIt() const
    {
        EXPECT_EQ(contentOf(installPath(usersFolder + "/mine.txt")), "mine");
        EXPECT_EQ(contentOf(installPath(usersFolder + "/deep/notes.txt")), "notes");
        EXPECT_EQ(modeOf(installPath(usersFolder)), 0700u);
    }
};

const QString notThePackages = "a folder stands there in place of the package's file, and is not the package's";

// The upgrade cannot take the old version's file out: it puts the old
// version back whole, as for any file that cannot be moved, and fails with
// the folder named; the folder stays with what it holds.
TEST_F(UsersFolderInAFilesPlace, FailsAnUpgradeThatPutsTheOldVersionBack)
{
    const RunResult upgrade = zentor({"upgrade"}, "plain");

    EXPECT_EQ(upgrade.exitCode, 1) << upgrade.standardOutput.toStdString();
    EXPECT_TRUE(upgrade.standardOutput.contains("Failed to uninstall: \"" + installPath(usersFolder)
                                                + "\" could not be moved out: " + notThePackages + ".: lib"))
        << upgrade.standardOutput.toStdString();
    expectTheFolderAsTheUserLeftIt();
    EXPECT_EQ(contentOf(installPath("lib/other.txt")), "other 1");
    EXPECT_EQ(installed(), QStringList{"lib 1.0.0 ManualInstallation"});
    EXPECT_EQ(temporaryEntries(), QStringList());
}

// The uninstall leaves it in place and tells it as left, in every front end
// and in the run's history; the install that meets it names the uninstall.
TEST_F(UsersFolderInAFilesPlace, IsLeftByAnUninstallThatTellsIt)
{
    const QString left = "Uninstalling lib left \"" + installPath(usersFolder) + "\" in place: " + notThePackages
                         + ". No package holds it now; remove it by hand.";
    const RunResult uninstall = zentor({"uninstall", "lib"}, "json");

    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(uninstall), QStringList{left}) << uninstall.standardOutput.toStdString();
    expectTheFolderAsTheUserLeftIt();
    EXPECT_FALSE(QFile::exists(installPath("lib/other.txt")));
    EXPECT_EQ(temporaryEntries(), QStringList());
    EXPECT_EQ(lastRun().value("error"), left);

    const RunResult met = zentor({"install", "lib"}, "plain");
    EXPECT_EQ(met.exitCode, 1);
    EXPECT_TRUE(met.standardOutput.contains("\"" + installPath(usersFolder) + "\" is already there: the uninstall of "
                                            "lib could not take it out (" + notThePackages + "), and no package "
                                            "holds it (remove it, then run the command again)"))
        << met.standardOutput.toStdString();
    expectTheFolderAsTheUserLeftIt();
}

// app 1.0.0 installed, with files and a link to a folder in the
// installation and a file in the device-metadata store (on the
// installation's file system), 2.0.0 offered.
class KilledThenMoved : public StoppablePackageCommands {
protected:
    void SetUp() override
    {
        StoppablePackageCommands::SetUp();
        if (IsSkipped())
            return;
        for (const QString version : {"1.0.0", "2.0.0"}) {
            publish({.name = "app", .version = version,
                     .files = {{"InstallDirectory/app/a.txt", "app " + version.toUtf8()},
                               {"InstallDirectory/app/sub/b.txt", "b " + version.toUtf8()},
                               {"WindowsDevicesMetadata/app/x.devicemetadata-ms", "device " + version.toUtf8()}},
                     .symlinks = {{"InstallDirectory/app/current", "sub"}}});
            if (version == "1.0.0") {
                ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
            }
        }
    }

    QString store() const { return runner.systemRoot() + "/DeviceMetadataStore"; }
    QString moved() const { return QFileInfo(installation.installDir()).path() + "/moved"; }
    RunResult checkAt(const QString& installDir) const
    {
        return runner.run({"--installdir", installDir, "--format", "plain", "check"});
    }
};

// A run that moved the old files aside is killed, and the installation is
// then moved elsewhere with its folder of moved-aside files. The check there
// puts the device file back into the store, which is where it was; the
// installation's file cannot go back to a folder that is gone: it stays
// where it lies, which the failure names, through any number of runs, and
// goes back once the installation is where it was.
TEST_F(KilledThenMoved, KeepsTheOldFilesWhereTheyLieUntilTheyCanGoBack)
{
    for (const QStringList& command : {QStringList{"uninstall", "app"}, QStringList{"upgrade"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        ASSERT_TRUE(zentor(command, "json", stoppingAt("file-moved:3")).crashed);
        ASSERT_TRUE(QDir().rename(installation.installDir(), moved()));
        const QString aside = moved() + "/tmp/uninstalled/InstallDirectory";

        for (int run = 0; run < 2; ++run) {
            const RunResult check = checkAt(moved());
            EXPECT_TRUE(check.standardOutput.contains(
                "Failed to undo an interrupted run of app: what was moved from \"" + installation.installDir()
                + "\" into \"" + installation.installDir() + "/tmp/uninstalled/InstallDirectory\" cannot go back, "
                "since \"" + installation.installDir() + "\" is gone: it is kept in \"" + aside + "\", to be taken "
                "from there by hand, or put back by a later run once \"" + installation.installDir()
                + "\" is there again: \"" + aside + "/app/a.txt\", \"" + aside + "/app/sub/b.txt\"."))
                << check.standardOutput.toStdString();
            EXPECT_TRUE(check.standardOutput.endsWith("RepairMode: Regular\nThere are 1 value(s) for Packages:\n"
                                                      "- app\n"))
                << check.standardOutput.toStdString();
            EXPECT_EQ(contentOf(aside + "/app/a.txt"), "app 1.0.0");
            EXPECT_EQ(contentOf(store() + "/app/x.devicemetadata-ms"), "device 1.0.0");
        }

        ASSERT_TRUE(QDir().rename(moved(), installation.installDir()));
        // Its uninstall actions had begun: its install actions run again.
        EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
                  "Warning: Interrupted run undone: app. Interrupted run finished: app.\nRepairMode: None\n");
        EXPECT_EQ(contentOf(installPath("app/current/b.txt")), "b 1.0.0");
        EXPECT_EQ(contentOf(installPath("app/a.txt")), "app 1.0.0");
        EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
        EXPECT_EQ(temporaryEntries(), QStringList());
    }
}

// Once the user has taken the old file from where it is kept, the next run
// tells that it cannot be put back and goes on.
TEST_F(KilledThenMoved, GoesOnOnceTheUserHasTakenTheOldFiles)
{
    ASSERT_TRUE(zentor({"uninstall", "app"}, "json", stoppingAt("file-moved:3")).crashed);
    ASSERT_TRUE(QDir().rename(installation.installDir(), moved()));
    EXPECT_TRUE(checkAt(moved()).standardOutput.contains("Failed to undo an interrupted run of app"));
    ASSERT_TRUE(QDir().rename(moved() + "/tmp/uninstalled/InstallDirectory/app", moved() + "/taken"));

    const QString old = installation.installDir();
    const RunResult check = checkAt(moved());
    EXPECT_TRUE(check.standardOutput.startsWith(
        "Warning: The interrupted run could not undo all of its changes to app: what was moved from \"" + old
        + "\" into \"" + old + "/tmp/uninstalled/InstallDirectory\" cannot be put back, since \"" + old
        + "/tmp/uninstalled/InstallDirectory\" is gone, and what it held with it: \"" + old + "/app/a.txt\", \"" + old
        + "/app/sub/b.txt\".\nWarning: The interrupted run could not undo all of its changes to app: the link \"" + old
        + "/app/current\" cannot be made again, since \"" + old + "/app\" is gone.\nWarning: Interrupted run undone: "
        "app. Interrupted run finished: app.\n"))
        << check.standardOutput.toStdString();
    EXPECT_EQ(contentOf(moved() + "/taken/a.txt"), "app 1.0.0");
    EXPECT_EQ(contentOf(store() + "/app/x.devicemetadata-ms"), "device 1.0.0");
}

// An install of another package that ships app's device file replaced it
// in the store, and was killed; the installation was then moved elsewhere
// with the file it kept aside. The check there takes the other package's
// file out of the store and puts app's back from where the installation took
// it along, where it said that app's file could not be put back, as if the
// store were gone, and the clean-up removed it.
TEST_F(KilledThenMoved, PutsAReplacedDeviceFileBackFromWhereTheInstallationTookIt)
{
    publish({.name = "other", .files = {{"WindowsDevicesMetadata/app/x.devicemetadata-ms", "other's device"}}});
    ASSERT_TRUE(zentor({"install", "other"}, "json", stoppingAt("file-moved:1")).crashed);
    ASSERT_EQ(contentOf(store() + "/app/x.devicemetadata-ms"), "other's device");
    ASSERT_TRUE(QDir().rename(installation.installDir(), moved()));

    const RunResult check = checkAt(moved());
    EXPECT_EQ(check.standardOutput, "Warning: Interrupted run undone: other.\nRepairMode: None\n");
    EXPECT_EQ(contentOf(store() + "/app/x.devicemetadata-ms"), "device 1.0.0");
}

// The store that an uninstall killed after its moves took app's device file
// from is gone: the file stays where the uninstall put it, named by the
// check, until the store is there again.
TEST_F(KilledThenMoved, KeepsADeviceFileWhoseStoreIsGone)
{
    ASSERT_TRUE(zentor({"uninstall", "app"}, "json", stoppingAt("file-moved:3")).crashed);
    ASSERT_TRUE(QDir(store()).removeRecursively());
    const QString aside = installPath("tmp/uninstalled/WindowsDevicesMetadata");

    const RunResult check = zentor({"check"}, "plain");
    EXPECT_TRUE(check.standardOutput.startsWith(
        "Warning: Failed to undo an interrupted run of app: what was moved from \"" + store() + "\" into \"" + aside
        + "\" cannot go back, since \"" + store() + "\" is gone: it is kept in \"" + aside + "\", to be taken from "
        "there by hand, or put back by a later run once \"" + store() + "\" is there again: \"" + aside
        + "/app/x.devicemetadata-ms\". Fix this, then run the command again.\n"))
        << check.standardOutput.toStdString();
    EXPECT_EQ(contentOf(aside + "/app/x.devicemetadata-ms"), "device 1.0.0");

    ASSERT_TRUE(QDir().mkpath(store()));
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "Warning: Interrupted run undone: app. Interrupted run finished: app.\nRepairMode: None\n");
    EXPECT_EQ(contentOf(store() + "/app/x.devicemetadata-ms"), "device 1.0.0");
    EXPECT_EQ(contentOf(installPath("app/a.txt")), "app 1.0.0");
}

} // namespace
} // namespace zentor::support
