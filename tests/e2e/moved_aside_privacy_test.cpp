// What root's runs move aside to undo a change, as another local user of the
// machine (uid 65534) meets it: a moved file is never easier to reach than
// in its place, also after a kill.
#include "case_name.h"
#include "file_modes.h"
#include "foreign_locks.h"
#include "other_user.h"
#include "package_commands.h"
#include "qt_printers.h"
#include "small_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace zentor::support {
namespace {

// Its folder "conf" and its folder in the device-metadata store are made
// root's alone once it is installed, as an administrator keeps secrets.
PublishedPackage vault(const QString& version)
{
    const QByteArray number = version.toUtf8();
    return {.name = "vault",
            .version = version,
            .files = {{"InstallDirectory/vault/conf/secret.txt", "secret " + number},
                      {"InstallDirectory/vault/conf/keys/key.txt", "key " + number},
                      {"InstallDirectory/vault/readme.txt", "readme " + number},
                      {"WindowsDevicesMetadata/vault/x.devicemetadata-ms", "device " + number}}};
}

// The folder and every folder below it.
QStringList foldersFrom(const QString& top)
{
    QStringList folders{top};
    for (QDirIterator below(top, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         below.hasNext();)
        folders.append(below.next());
    return folders;
}

QStringList filesBelow(const QString& top)
{
    QStringList files;
    for (QDirIterator below(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         below.hasNext();)
        files.append(below.next());
    return files;
}

class MovedAside : public StoppablePackageCommands {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's process, and a file system of the store's own, take root";
        StoppablePackageCommands::SetUp();
    }

    QString store() const { return runner.systemRoot() + "/DeviceMetadataStore"; }

    // The store on a tmpfs of its own; a skip's reason when it cannot be.
    QString mountStoreApart()
    {
        disk = std::make_unique<SmallDisk>(0);
        if (!disk->failure().isEmpty())
            return disk->failure();
        QDir().mkpath(store());
        mounted = std::make_unique<FolderMountedAt>(disk->path(), store());
        return mounted->failure();
    }

    // The folders of moved-aside files that exist.
    QStringList movedAsideFolders() const
    {
        QStringList found;
        if (QFileInfo(installPath("tmp/uninstalled")).isDir())
            found.append(installPath("tmp/uninstalled"));
        for (const QString& name :
             QDir(store()).entryList({".zentor-moved-aside*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            found.append(store() + "/" + name);
        return found;
    }

    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<FolderMountedAt> mounted;
};

struct KillCase {
    const char* name;
    QStringList command;
    bool storeApart = false;
};

void PrintTo(const KillCase& test, std::ostream* out)
{
    *out << test.name;
}

class KilledWhileMovingAside : public MovedAside, public ::testing::WithParamInterface<KillCase> {};

// Killed after each move in turn, and once the folders left empty are gone:
// every folder that holds what moved aside is root's alone, the other user
// reads none of the old files, and check puts each file back into folders
// whose rights are what they were.
TEST_P(KilledWhileMovingAside, NoOtherUserReadsTheOldFilesAndCheckPutsTheFoldersBackAsTheyWere)
{
    const KillCase& test = GetParam();
    if (test.storeApart) {
        if (const QString notApart = mountStoreApart(); !notApart.isEmpty())
            GTEST_SKIP() << notApart.toStdString();
    }
    publish(vault("1.0.0"));
    const RunResult first = zentor({"install", "vault"});
    ASSERT_EQ(first.exitCode, 0) << first.standardOutput.toStdString();
    publish(vault("2.0.0"));
    setMode(installPath("vault/conf"), 0700);
    setMode(store() + "/vault", 0700);
    openWayFor(installation.installDir());
    openWayFor(store());

    // Until a run gets past its last move and finishes.
    QStringList places{"before-commit:1"};
    for (int move = 1; move <= 12; ++move)
        places << QStringLiteral("file-moved:%1").arg(move);
    int killedRuns = 0;
    for (const QString& place : std::as_const(places)) {
        SCOPED_TRACE(place.toStdString());
        const RunResult killed = zentor(test.command, "json", stoppingAt(place));
        if (!killed.crashed)
            break;
        ++killedRuns;
        QStringList asideFiles;
        for (const QString& folder : movedAsideFolders()) {
            asideFiles += filesBelow(folder);
            for (const QString& below : foldersFrom(folder))
                EXPECT_EQ(modeOf(below), 0700u) << below.toStdString();
        }
        if (!asideFiles.isEmpty()) {
            const OtherUserRun read = runAsOtherUser(QStringList{"cat"} + asideFiles);
            EXPECT_NE(read.exitCode, 0);
            EXPECT_EQ(read.output, "") << asideFiles.join(' ').toStdString();
        }

        const RunResult check = zentor({"check"}, "plain");
        EXPECT_TRUE(check.standardOutput.endsWith("RepairMode: None\n")) << check.standardOutput.toStdString();
        EXPECT_EQ(installed(), QStringList{"vault 1.0.0 ManualInstallation"});
        EXPECT_EQ(contentOf(installPath("vault/conf/secret.txt")), "secret 1.0.0");
        EXPECT_EQ(contentOf(store() + "/vault/x.devicemetadata-ms"), "device 1.0.0");
        EXPECT_EQ(modeOf(installPath("vault/conf")), 0700u);
        EXPECT_EQ(modeOf(store() + "/vault"), 0700u);
    }
    // Before the commit, then the uninstall's every move, or the upgrade's
    // moves out and in.
    EXPECT_EQ(killedRuns, test.command.contains("upgrade") ? 9 : 5);
}

INSTANTIATE_TEST_SUITE_P(Commands, KilledWhileMovingAside,
                         ::testing::Values(KillCase{.name = "Uninstall", .command = {"uninstall", "vault"}},
                                           KillCase{.name = "Upgrade", .command = {"upgrade"}},
                                           KillCase{.name = "UninstallWithTheStoreApart",
                                                    .command = {"uninstall", "vault"},
                                                    .storeApart = true},
                                           KillCase{.name = "UpgradeWithTheStoreApart",
                                                    .command = {"upgrade"},
                                                    .storeApart = true}),
                         test::caseName);

} // namespace
} // namespace zentor::support
