// What root's runs move aside to undo a change, as another local user of the
// machine (uid 65534) meets it, and as another installation that shares the
// device-metadata store meets it: a moved file is never easier to reach than
// in its place, also after a kill, and a run removes only its own leftovers.
#include "case_name.h"
#include "file_modes.h"
#include "foreign_locks.h"
#include "other_user.h"
#include "package_commands.h"
#include "qt_printers.h"
#include "registry/package_registry.h"
#include "registry_fill.h"
#include "scratch_database.h"
#include "small_disk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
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

// Each installation's folder of moved-aside files at the top of a root on
// another file system.
const QRegularExpression ownMovedAsideFolder(QStringLiteral("^\\.zentor-moved-aside-[0-9a-f]{16}$"));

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

struct PlantedCase {
    const char* name;
    // The folder that everyone may write (sticky, as /tmp is), below the
    // installation directory or the store.
    QString open;
    // Where the other user makes folders of its own there, once the run
    // has cleared its leftovers, before it moves anything aside.
    QString planted;
    bool storeApart = false;
};

void PrintTo(const PlantedCase& test, std::ostream* out)
{
    *out << test.name;
}

class PlantedMovedAsideFolder : public MovedAside, public ::testing::WithParamInterface<PlantedCase> {
protected:
    // The installation's folder of moved-aside files in the store, named by
    // where the installation lies.
    QString ownStoreFolder() const
    {
        const QByteArray digest = QCryptographicHash::hash(
            QFile::encodeName(QFileInfo(installation.installDir()).canonicalFilePath()), QCryptographicHash::Sha256);
        return ".zentor-moved-aside-" + QString::fromLatin1(digest.left(8).toHex());
    }
};

// A folder on the way to where the upgrade moves the old files aside that
// another user made first is not used: the upgrade fails naming it and puts
// everything back, and the other user reads none of root's files.
TEST_P(PlantedMovedAsideFolder, IsNotFilledAndTheOtherUserReadsNothing)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    const PlantedCase& test = GetParam();
    if (test.storeApart) {
        if (const QString notApart = mountStoreApart(); !notApart.isEmpty())
            GTEST_SKIP() << notApart.toStdString();
    }
    publish(vault("1.0.0"));
    ASSERT_EQ(zentor({"install", "vault"}).exitCode, 0);
    publish(vault("2.0.0"));
    setMode(installPath("vault/conf"), 0700);
    setMode(store() + "/vault", 0700);
    openWayFor(installation.installDir());
    openWayFor(store());
    const QString open =
        QString(test.open).replace("<store>", store()).replace("<installdir>", installation.installDir());
    ASSERT_TRUE(QDir().mkpath(open));
    setMode(open, 01777);
    const QString planted = open + "/" + QString(test.planted).replace("<own>", ownStoreFolder());
    // Such a folder is refused as the run's temporary directory.
    QTemporaryDir elsewhere;

    // Killed once it moved every old file, if it gets so far.
    auto run = runner.start(installation.at({"--format", "plain", "--tempdir", elsewhere.path(), "upgrade"}),
                            {.environment = {{"ZENTOR_TEST_PAUSE_AT", "journal-written"},
                                             {"ZENTOR_TEST_STOP_AT", "file-moved:4"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(run->processId()); }, 60'000));
    const OtherUserRun made = runAsOtherUser({"mkdir", "-m", "777", "-p", planted});
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    ASSERT_EQ(::kill(pid_t(run->processId()), SIGCONT), 0);
    const RunResult upgrade = run->finish();

    EXPECT_FALSE(upgrade.crashed);
    EXPECT_EQ(upgrade.exitCode, 1);
    const QString top = open + "/" + QString(test.planted).section('/', 0, 0).replace("<own>", ownStoreFolder());
    EXPECT_TRUE(QRegularExpression("\nFailed to uninstall: \"[^\"]+\" could not be moved out: \"" +
                                   QRegularExpression::escape(top) + "\" belongs to user 65534\\.: vault\n")
                    .match(upgrade.standardOutput)
                    .hasMatch())
        << upgrade.standardOutput.toStdString();
    EXPECT_EQ(filesBelow(top), QStringList());
    EXPECT_EQ(installed(), QStringList{"vault 1.0.0 ManualInstallation"});
    EXPECT_EQ(contentOf(installPath("vault/conf/secret.txt")), "secret 1.0.0");
    EXPECT_EQ(contentOf(store() + "/vault/x.devicemetadata-ms"), "device 1.0.0");
    EXPECT_EQ(modeOf(installPath("vault/conf")), 0700u);
    EXPECT_EQ(modeOf(store() + "/vault"), 0700u);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PlantedMovedAsideFolder,
    ::testing::Values(PlantedCase{.name = "InTheInstallationsTemporaryFolder",
                                  .open = "<installdir>/tmp",
                                  .planted = "uninstalled/InstallDirectory/vault/conf"},
                      PlantedCase{.name = "InTheStoreApart",
                                  .open = "<store>",
                                  .planted = "<own>/WindowsDevicesMetadata/vault",
                                  .storeApart = true}),
    test::caseName);

// In a folder of the installation that everyone may write, another user
// makes a folder where an uninstall killed after its moves removed root's
// closed one: check puts nothing into it and says which folder stands in
// the way, and once that folder is gone, puts the file back into a folder
// as root's as the one removed.
TEST_F(MovedAside, NothingGoesBackIntoAFolderAnotherUserMadeWhereOneWasRemoved)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    publish({.name = "shelf", .files = {{"InstallDirectory/shared/keep.txt", "shelf"}}});
    ASSERT_EQ(zentor({"install", "shelf"}).exitCode, 0);
    publish({.name = "sec", .files = {{"InstallDirectory/shared/conf/secret.txt", "secret"}}});
    ASSERT_EQ(zentor({"install", "sec"}).exitCode, 0);
    setMode(installPath("shared"), 0777);
    setMode(installPath("shared/conf"), 0700);
    openWayFor(installation.installDir());
    const RunResult killed = zentor({"uninstall", "sec"}, "plain", stoppingAt("before-commit"));
    ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
    ASSERT_FALSE(QFileInfo::exists(installPath("shared/conf")));
    const OtherUserRun made = runAsOtherUser({"mkdir", "-m", "777", installPath("shared/conf")});
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();

    const RunResult check = zentor({"check"}, "plain");

    EXPECT_TRUE(check.standardOutput.startsWith(
        "Warning: Failed to undo an interrupted run of sec: cannot make the folders of \"" +
        installPath("shared/conf/secret.txt") + "\" again: the way stops at \"" + installPath("shared/conf") +
        "\" (belongs to user 65534, where the folder that stood there belonged to user 0)."))
        << check.standardOutput.toStdString();
    EXPECT_EQ(entriesBelow(installPath("shared/conf")), QStringList());

    ASSERT_EQ(runAsOtherUser({"rmdir", installPath("shared/conf")}).exitCode, 0);
    const RunResult again = zentor({"check"}, "plain");
    EXPECT_EQ(again.standardOutput, "Warning: Interrupted run undone: sec. Interrupted run finished: sec.\n"
                                    "RepairMode: None\n");
    EXPECT_EQ(contentOf(installPath("shared/conf/secret.txt")), "secret");
    EXPECT_EQ(modeOf(installPath("shared/conf")), 0700u);
    EXPECT_EQ(runAsOtherUser({"cat", installPath("shared/conf/secret.txt")}).output, "");
}

PublishedPackage meta(const QString& version)
{
    const QByteArray text = "meta " + version.toUtf8();
    return {.name = "meta",
            .version = version,
            .files = {{"InstallDirectory/meta/a.txt", text}, {"WindowsDevicesMetadata/meta/x.devicemetadata-ms", text}}};
}

struct SharedStoreCase {
    const char* name;
    // What the killed run left is where an earlier version kept it: in the
    // one folder that every installation shared.
    bool earlierVersionsFolder = false;
};

void PrintTo(const SharedStoreCase& test, std::ostream* out)
{
    *out << test.name;
}

class SharedDeviceStore : public MovedAside, public ::testing::WithParamInterface<SharedStoreCase> {};

// Two installations of the machine share the device-metadata store, on a
// file system of its own. The other one's upgrade is killed once it moved its
// old device file aside there; this one's check and install between leave
// that alone, and the other's check then brings the old file back.
TEST_P(SharedDeviceStore, ARunRemovesOnlyItsOwnInstallationsUndoData)
{
    if (const QString notApart = mountStoreApart(); !notApart.isEmpty())
        GTEST_SKIP() << notApart.toStdString();
    RepositoryInstallation other(runner);
    other.initWithRepositories({repository.url()});
    const auto offer = [&](const PublishedPackage& package) {
        publish(package);
        ASSERT_EQ(other.run({"update"}).exitCode, 0);
    };
    offer(meta("1.0.0"));
    ASSERT_EQ(other.run({"install", "meta"}).exitCode, 0);
    offer(meta("2.0.0"));

    const RunResult killed = other.run({"upgrade"}, stoppingAt("file-moved:2"));
    ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
    const QStringList aside = entriesBelow(store()).filter("x.devicemetadata-ms");
    ASSERT_EQ(aside.size(), 1);
    const QString ownFolder = aside.first().section('/', 0, 0);
    ASSERT_TRUE(ownMovedAsideFolder.match(ownFolder).hasMatch()) << ownFolder.toStdString();
    QString movedFile = store() + "/" + aside.first();
    if (GetParam().earlierVersionsFolder) {
        ASSERT_TRUE(QDir(store()).rename(ownFolder, ".zentor-moved-aside"));
        const testing::ScratchDatabase db = testing::ScratchDatabase::attach(other.installDir() + "/zentor.registry");
        QSqlQuery edit(db.database());
        ASSERT_TRUE(edit.prepare("update installation_journal set content = replace(content, :own, :shared)"));
        edit.bindValue(":own", ownFolder);
        edit.bindValue(":shared", QStringLiteral(".zentor-moved-aside"));
        ASSERT_TRUE(edit.exec()) << edit.lastError().text().toStdString();
        movedFile = store() + "/.zentor-moved-aside/" + aside.first().section('/', 1);
    }
    ASSERT_EQ(contentOf(movedFile), "meta 1.0.0");

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    EXPECT_EQ(contentOf(movedFile), "meta 1.0.0");
    offer({.name = "solo", .files = {{"InstallDirectory/solo/a.txt", "solo"},
                                     {"WindowsDevicesMetadata/solo/y.devicemetadata-ms", "solo"}}});
    const RunResult install = zentor({"install", "solo"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(contentOf(movedFile), "meta 1.0.0");

    const RunResult check = other.run({"--format", "plain", "check"});
    EXPECT_EQ(check.standardOutput, "Warning: Interrupted run undone: meta. Interrupted run finished: meta.\n"
                                    "RepairMode: None\n");
    EXPECT_EQ(contentOf(store() + "/meta/x.devicemetadata-ms"), "meta 1.0.0");
    EXPECT_EQ(contentOf(other.installDir() + "/meta/a.txt"), "meta 1.0.0");
    EXPECT_EQ(contentOf(store() + "/solo/y.devicemetadata-ms"), "solo");
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedDeviceStore,
                         ::testing::Values(SharedStoreCase{.name = "ItsOwn"},
                                           SharedStoreCase{.name = "AnEarlierVersionsShared",
                                                           .earlierVersionsFolder = true}),
                         test::caseName);

// An earlier version let a package install below the folder of moved-aside
// files: check and the runs that remove what runs left there keep that
// folder, and name the package's file, in the text and the JSON front end.
TEST_F(PackageCommands, AnInstalledPackagesFileInTheFolderOfMovedAsideFilesStays)
{
    const QString file = installPath("tmp/uninstalled/old/notes.txt");
    {
        auto opened = registry::PackageRegistry::open(installPath("zentor.registry"));
        ASSERT_TRUE(opened);
        registry::InstalledPackage package = testing::sampleInstalledPackage("old");
        package.files = {{"tmp/uninstalled/old/notes.txt", types::DirectoryKey::InstallDirectory, false}};
        ASSERT_TRUE(opened->registerInstalledPackage(package));
    }
    writeFile(file, "the package's");
    const QString said = "\"" + file + "\" is not removed with what runs left beside it: the package \"old\" "
                         "installed it, where the package manager keeps files of its own. Uninstall the package, "
                         "then run check again.";

    const RunResult text = zentor({"check"}, "plain");
    EXPECT_EQ(text.standardOutput, "Warning: " + said + "\nRepairMode: None\n");
    const RunResult json = zentor({"check"});
    EXPECT_EQ(jsonWarnings(json), QStringList{said});
    publish({.name = "solo", .files = {{"InstallDirectory/solo/a.txt", "solo"}}});
    const RunResult install = zentor({"install", "solo"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(jsonWarnings(install), QStringList{said});
    EXPECT_EQ(contentOf(file), "the package's");
}

} // namespace
} // namespace zentor::support
