// Runs given a temporary folder outside the installation, stopped as a kill
// stops them while they move files, after which that folder vanishes (a
// reboot empties a tmpfs, a cleaner runs): the next run still leaves one
// version of each package whole, loses nothing, and the package can be
// installed again.
#include "case_name.h"
#include "installation_agreement.h"
#include "package_commands.h"
#include "qt_printers.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace zentor::support {
namespace {

// Each file holds its package's name and version, so that a file of another
// version tells.
PublishedPackage package(const QString& name, const QString& version, const QStringList& files)
{
    // Each file holds "name version path", so package("app", "2.0.0", {"d.txt"}) puts "app 2.0.0
    // d.txt" at InstallDirectory/app/d.txt. A file of the other version then differs in content,
    // not just in presence. The symlink "current" points at "sub" in every package.
    PublishedPackage published{.name = name, .version = version,
                               .symlinks = {{"InstallDirectory/" + name + "/current", "sub"}}};
    for (const QString& file : files)
        published.files.insert("InstallDirectory/" + name + "/" + file, (name + " " + version + " " + file).toUtf8());
    return published;
}

const PublishedPackage solo = package("solo", "1.0.0", {"sub/x.txt", "y.txt", "z.txt"});
// app1 and app2 share a.txt and sub/b.txt, while c.txt is only in 1.0.0 and d.txt only in 2.0.0.
// An upgrade therefore replaces, removes and adds files in one run. solo has no other version.
const PublishedPackage app1 = package("app", "1.0.0", {"a.txt", "sub/b.txt", "c.txt"});
const PublishedPackage app2 = package("app", "2.0.0", {"a.txt", "sub/b.txt", "d.txt"});

// Where the run's temporary folder lies.
enum class Volume { Installations, OwnTmpfs };

// One run stopped at a place and its folder removed, then what check and a second run must show.
struct VanishCase {
    const char* name;
    Volume volume = Volume::Installations;
    // app 1.0.0 installed and 2.0.0 offered; otherwise solo offered alone.
    bool appInstalled = false;
    // Given the same way to the stopped run and to the run that follows the check.
    QStringList command;
    // Handed to stoppingAt; the run is stopped there.
    QString place;
    // check is given the vanished folder again; otherwise none.
    bool checkGivenTheFolder = false;
    // check must print exactly "Warning: " with this text and then "RepairMode: None".
    QString found;
    // What the agreement registers after the check, before the command runs again.
    QStringList recovered;
    // What the agreement registers once the command has run again and succeeded.
    QStringList finished;
};

// gtest shows a parameter by this name rather than by its bytes.
void PrintTo(const VanishCase& test, std::ostream* out)
{
    *out << test.name;
}

// Keeps an InstallationAgreement beside the repository, so each test can compare the installation
// with every version it was offered.
class VanishedTemporary : public StoppablePackageCommands {
protected:
    // Publishes and tells the agreement in one step, so the agreement knows each version the
    // repository holds.
    void offer(const PublishedPackage& published)
    {
        publish(published);
        agreement.published(published);
    }

    // Both lists are joined into one string, so a failure prints them whole rather than element by
    // element.
    void expectAgreement(const QStringList& registered) const
    {
        EXPECT_EQ(agreement.disagreements().join('\n'), "");
        EXPECT_EQ(agreement.registered().join(", "), registered.join(", "));
    }

    // The run uses the json format and is stopped at the named place by stoppingAt; callers expect
    // it to have crashed.
    RunResult killedAt(const QStringList& command, const QString& place) const
    {
        return zentor(command, "json", stoppingAt(place));
    }

    // Built on the installation's directory, so it reads the same installation the runs change.
    InstallationAgreement agreement{installation.installDir()};
    // A sibling of the installation; cleanPath folds the "..", so the path given with --tempdir
    // holds none.
    const QString elsewhere = QDir::cleanPath(installPath("../elsewhere"));
};

class VanishedTemporaryFolder : public VanishedTemporary, public ::testing::WithParamInterface<VanishCase> {};

// A run is stopped, its temporary folder is deleted, and check must recover without it. Running
// the same command again must then succeed and leave check with nothing to report.
TEST_P(VanishedTemporaryFolder, TheNextRunLeavesOneVersionWholeAndThePackageInstallsAgain)
{
    const VanishCase& test = GetParam();
    // Created only for OwnTmpfs cases and held to the end of the test, so the folder's volume
    // stays in place through every run.
    std::unique_ptr<SmallDisk> disk;
    QString folder = elsewhere;
    if (test.volume == Volume::OwnTmpfs) {
        disk = std::make_unique<SmallDisk>(0);
        // Without a volume of its own the case cannot run, so it is skipped rather than failed.
        if (!disk->failure().isEmpty())
            GTEST_SKIP() << disk->failure().toStdString();
        folder = disk->path("zt");
    }
    // Every run of the test except the check gets this same folder.
    const QStringList given{"--tempdir", folder};
    // For the app cases, 1.0.0 is installed before 2.0.0 is offered, so the upgrade and uninstall
    // have an installed version to change.
    if (test.appInstalled) {
        offer(app1);
        ASSERT_EQ(zentor(given + QStringList{"install", "app"}).exitCode, 0);
        offer(app2);
    } else {
        offer(solo);
    }

    const RunResult killed = killedAt(given + test.command, test.place);
    // crashed is false when the place never came up; the case would then test nothing, so it stops
    // here.
    ASSERT_TRUE(killed.crashed) << test.place.toStdString() << " not reached: " << killed.standardOutput.toStdString();
    // The folder vanishes as a reboot or a cleaner would remove it, with whatever the run had left
    // there.
    ASSERT_TRUE(QDir(folder).removeRecursively());

    // Depending on the case, check runs with the vanished folder given again or with no --tempdir
    // at all.
    const RunResult check = zentor((test.checkGivenTheFolder ? given : QStringList{}) + QStringList{"check"}, "plain");
    EXPECT_EQ(check.standardOutput.toStdString(), ("Warning: " + test.found + "\nRepairMode: None\n").toStdString());
    expectAgreement(test.recovered);
    EXPECT_EQ(temporaryEntries().join(' '), "");

    // The same command with the same folder, which the previous removal has left absent.
    const RunResult again = zentor(given + test.command);
    EXPECT_EQ(again.exitCode, 0) << again.standardOutput.toStdString();
    expectAgreement(test.finished);
    // No warning any more: nothing of the interrupted run is left for check to find.
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
}

// Its uninstall actions ran: its install actions run again.
const QString appUndone = "Interrupted run undone: app. Interrupted run finished: app.";

// The install cases recover no package, and the app cases recover app 1.0.0. Only the case stopped
// while files were brought over from a tmpfs expects "nothing was left to undo".
INSTANTIATE_TEST_SUITE_P(
    Places, VanishedTemporaryFolder,
    ::testing::Values(
        VanishCase{.name = "InstallMovingFiles",
                   .command = {"install", "solo"},
                   .place = "file-moved:2",
                   .found = "Interrupted run undone: solo.",
                   .recovered = {},
                   .finished = {"solo 1.0.0"}},
        VanishCase{.name = "InstallMovingFilesCheckedWithTheFolderGivenAgain",
                   .command = {"install", "solo"},
                   .place = "file-moved:2",
                   .checkGivenTheFolder = true,
                   .found = "Interrupted run undone: solo.",
                   .recovered = {},
                   .finished = {"solo 1.0.0"}},
        VanishCase{.name = "InstallMovingFilesFromATmpfs",
                   .volume = Volume::OwnTmpfs,
                   .command = {"install", "solo"},
                   .place = "file-moved:2",
                   .found = "Interrupted run undone: solo.",
                   .recovered = {},
                   .finished = {"solo 1.0.0"}},
        VanishCase{.name = "InstallBringingFilesOverFromATmpfs",
                   .volume = Volume::OwnTmpfs,
                   .command = {"install", "solo"},
                   .place = "file-brought-over:2",
                   .found = "Interrupted run found: nothing was left to undo.",
                   .recovered = {},
                   .finished = {"solo 1.0.0"}},
        VanishCase{.name = "UpgradeMovingTheOldFilesOut",
                   .appInstalled = true,
                   .command = {"upgrade"},
                   .place = "file-moved:2",
                   .found = appUndone,
                   .recovered = {"app 1.0.0"},
                   .finished = {"app 2.0.0"}},
        VanishCase{.name = "UpgradeBetweenTheOldFilesAndTheNewOnATmpfs",
                   .volume = Volume::OwnTmpfs,
                   .appInstalled = true,
                   .command = {"upgrade"},
                   .place = "journal-written:2",
                   .found = appUndone,
                   .recovered = {"app 1.0.0"},
                   .finished = {"app 2.0.0"}},
        VanishCase{.name = "UpgradeMovingTheNewFilesIn",
                   .appInstalled = true,
                   .command = {"upgrade"},
                   .place = "file-moved:5",
                   .found = appUndone,
                   .recovered = {"app 1.0.0"},
                   .finished = {"app 2.0.0"}},
        VanishCase{.name = "UpgradeMovingTheNewFilesInFromATmpfs",
                   .volume = Volume::OwnTmpfs,
                   .appInstalled = true,
                   .command = {"upgrade"},
                   .place = "file-moved:5",
                   .checkGivenTheFolder = true,
                   .found = appUndone,
                   .recovered = {"app 1.0.0"},
                   .finished = {"app 2.0.0"}},
        VanishCase{.name = "UninstallMovingFiles",
                   .appInstalled = true,
                   .command = {"uninstall", "app"},
                   .place = "file-moved:2",
                   .found = appUndone,
                   .recovered = {"app 1.0.0"},
                   .finished = {}}),
    test::caseName);

// The device-metadata store lies on a file system of its own: what the
// upgrade moved aside from there waits on it, and comes back whatever
// became of the run's temporary folder.
TEST_F(VanishedTemporary, WhatMovedAsideFromTheDeviceStoreOnItsOwnFileSystemComesBack)
{
    // Mounted over the device-metadata store below, so that store lies on a file system apart from
    // the installation and from the temporary folder.
    SmallDisk disk(0);
    if (!disk.failure().isEmpty())
        GTEST_SKIP() << disk.failure().toStdString();
    // The store lies below the runner's system root, where the files under WindowsDevicesMetadata
    // are installed.
    const QString store = runner.systemRoot() + "/DeviceMetadataStore";
    ASSERT_TRUE(QDir().mkpath(store));
    // Holds the mount for its lifetime, which is the rest of the test.
    const FolderMountedAt mounted(disk.path(), store);
    ASSERT_EQ(mounted.failure(), "");
    // One version of meta: a file in the installation and one in the device store, both holding
    // "meta " and the number.
    const auto version = [](const QString& number) {
        return PublishedPackage{.name = "meta", .version = number,
                                .files = {{"InstallDirectory/meta/a.txt", "meta " + number.toUtf8()},
                                          {"WindowsDevicesMetadata/meta/x.devicemetadata-ms",
                                           "meta " + number.toUtf8()}}};
    };
    const QStringList given{"--tempdir", elsewhere};
    publish(version("1.0.0"));
    const RunResult first = zentor(given + QStringList{"install", "meta"});
    ASSERT_EQ(first.exitCode, 0) << first.standardOutput.toStdString();
    publish(version("2.0.0"));
    // Whole in the one version, in the installation and in the store.
    const auto expectWhole = [&](const QString& number) {
        EXPECT_EQ(installed(), QStringList{"meta " + number + " ManualInstallation"});
        EXPECT_EQ(contentOf(installPath("meta/a.txt")), "meta " + number.toUtf8());
        EXPECT_EQ(contentOf(store + "/meta/x.devicemetadata-ms"), "meta " + number.toUtf8());
        // Only meta and its file remain: nothing moved aside is still waiting in the store.
        EXPECT_EQ(entriesBelow(store), QStringList({"meta", "meta/x.devicemetadata-ms"}));
        EXPECT_EQ(temporaryEntries(), QStringList());
    };

    const RunResult killed = killedAt(given + QStringList{"upgrade"}, "file-moved:2");
    ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
    // The file must be found exactly once below the store, inside the moved-aside folder.
    const QStringList aside = entriesBelow(store).filter("x.devicemetadata-ms");
    ASSERT_EQ(aside.size(), 1);
    // The folder is ".zentor-moved-aside-" with 16 hex digits at the top of the store, and below
    // it the file's own path under WindowsDevicesMetadata.
    EXPECT_TRUE(QRegularExpression("^\\.zentor-moved-aside-[0-9a-f]{16}/WindowsDevicesMetadata/meta/"
                                   "x\\.devicemetadata-ms$")
                    .match(aside.first())
                    .hasMatch())
        << aside.first().toStdString();
    // The run's temporary folder vanishes, leaving only what waits on the store.
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());

    // check is given no folder and still finds the interrupted upgrade, putting back 1.0.0 from
    // the store.
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput,
              "Warning: Interrupted run undone: meta. Interrupted run finished: meta.\nRepairMode: None\n");
    expectWhole("1.0.0");

    // The upgrade now runs to its end with the same folder given again, though that folder no
    // longer exists.
    EXPECT_EQ(zentor(given + QStringList{"upgrade"}).exitCode, 0);
    expectWhole("2.0.0");
}

} // namespace
} // namespace zentor::support
