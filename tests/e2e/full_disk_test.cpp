// Runs on a file system that fills up under them, or that is too small for
// what they install: a tmpfs of a few dozen mebibytes (root only).
#include "e2e_support.h"
#include "installation_agreement.h"
#include "package_commands.h"
#include "repository_suite.h"
#include "runner/interactive_run.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace zentor::support {
namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// Each file holds its version, so that a file of the other version tells.
PublishedPackage manyFiles(const QString& version, int count)
{
    PublishedPackage package{.name = "app", .version = version};
    for (int file = 0; file < count; ++file)
        package.files.insert(QStringLiteral("InstallDirectory/app/d%1/f%2.txt").arg(file % 30).arg(file),
                             QStringLiteral("app %1 file %2").arg(version).arg(file).toUtf8());
    return package;
}

// One file of zeros: a small package file, however large its payload.
PublishedPackage zeros(qint64 size)
{
    return {.name = "big", .files = {{"InstallDirectory/big/zeros", QByteArray(size, '\0')}}};
}

// An installation on its own small disk, its temporary directory in it
// unless one elsewhere is given.
class FullDisk : public ::testing::Test {
protected:
    explicit FullDisk(int mebibytes = 64, int inodes = 0)
        : disk(mebibytes, inodes)
    {
    }

    void SetUp() override
    {
        if (PackageRepository::developmentKey().isEmpty())
            GTEST_SKIP() << "a release key is embedded";
        if (!disk.failure().isEmpty())
            GTEST_SKIP() << disk.failure().toStdString();
        ASSERT_EQ(zentor({"init"}).exitCode, 0);
        ASSERT_EQ(zentor({"set-config", "RepositoryUrl", repository.url()}).exitCode, 0);
    }

    QString installDir() const { return disk.path("install"); }

    QStringList at(const QStringList& arguments, const QString& format = "plain") const
    {
        QStringList options{"--format", format, "--installdir", installDir()};
        if (!tempDir.isEmpty())
            options << "--tempdir" << tempDir;
        return options + arguments;
    }

    RunResult zentor(const QStringList& arguments, const RunOptions& options = {}) const
    {
        return runner.run(at(arguments), options);
    }

    void offer(const PublishedPackage& package)
    {
        repository.publish(package);
        agreement.published(package);
        ASSERT_EQ(zentor({"update"}).exitCode, 0);
    }

    SmallDisk disk;
    ZentorRunner runner;
    PackageRepository repository;
    InstallationAgreement agreement{installDir()};
    QString tempDir;
};

// The disk fills while the new version's files move in: the run puts every
// file of the old version back (a rename needs no space), says why it
// failed, keeps in the journal what it could not clear and ends with 1,
// never aborting. Check, while the disk is full, says why it cannot put that
// right, answers that the installation needs repair and, having answered,
// ends with 0. Once there is room again, check puts the rest right.
TEST_F(FullDisk, AnUpgradeThatFillsTheDiskPutsTheOldVersionBack)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no pause places in this build";
#endif
    const PublishedPackage old = manyFiles("1.0.0", 3000);
    offer(old);
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    offer(manyFiles("2.0.0", 3000));

    // Half of the new version's files are in place, the old one's all out.
    auto upgrade = runner.start(at({"upgrade"}), {.environment = {{"ZENTOR_TEST_PAUSE_AT", "file-moved:4500"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(upgrade->processId()); }, 120'000));
    ASSERT_TRUE(disk.fill());
    ASSERT_EQ(::kill(pid_t(upgrade->processId()), SIGCONT), 0);
    const RunResult result = upgrade->finish();
    const QString full = "Warning: No space left on device in \"" + installDir() + "\" (";
    EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardOutput.contains(full)) << result.standardOutput.toStdString();
    int misplaced = 0;
    for (auto file = old.files.cbegin(); file != old.files.cend(); ++file) {
        QFile installed(installDir() + "/" + file.key().section('/', 1));
        if (!installed.open(QIODevice::ReadOnly) || installed.readAll() != file.value())
            ++misplaced;
    }
    EXPECT_EQ(misplaced, 0);

    const RunResult fullCheck = zentor({"check"});
    EXPECT_FALSE(fullCheck.crashed) << fullCheck.standardError.toStdString();
    EXPECT_EQ(fullCheck.exitCode, 0);
    EXPECT_TRUE(fullCheck.standardOutput.contains(full)) << fullCheck.standardOutput.toStdString();
    EXPECT_TRUE(fullCheck.standardOutput.contains("RepairMode: Regular\n")) << fullCheck.standardOutput.toStdString();

    ASSERT_TRUE(disk.release());
    const RunResult check = zentor({"check"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_TRUE(check.standardOutput.endsWith("RepairMode: None\n")) << check.standardOutput.toStdString();
    EXPECT_EQ(agreement.disagreements().join('\n'), "");
    EXPECT_EQ(agreement.registered(), QStringList{"app 1.0.0"});
}

// A run of lib and extra killed once both were under way (lib's files
// moving, extra committed with its install actions left to run), then
// check on a disk with little room: whatever it could do there, it says
// once, and true. A package whose undoing was done while its journal entry
// could not be cleared is not told as undone beside the failure that
// names it, which says what was done for it; with room again the next
// check ends the work.
TEST_F(FullDisk, ARecoveryThatCannotClearTheJournalSaysWhatItDidAndWhatIsLeft)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    offer({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
    offer({.name = "extra", .files = {{"InstallDirectory/extra/extra.txt", "extra"}}});
    const QRegularExpression undone("Interrupted run undone: ([^.]+)\\.");
    const QRegularExpression failed("Failed to undo an interrupted run of ([^:]+): ([^\n]+)\n");
    bool toldWhatWasUndone = false;
    for (qint64 kibibytes = 0; kibibytes <= 16; kibibytes += 4) {
        SCOPED_TRACE(kibibytes);
        ASSERT_TRUE(
            zentor({"install", "lib", "extra"}, {.environment = {{"ZENTOR_TEST_STOP_AT", "file-moved:2"}}}).crashed);
        ASSERT_TRUE(disk.leaveFree(kibibytes * 1024));
        const RunResult fullCheck = zentor({"check"});
        ASSERT_TRUE(disk.release());
        EXPECT_EQ(fullCheck.exitCode, 0);
        const QString output = fullCheck.standardOutput;
        const QRegularExpressionMatch failure = failed.match(output);
        if (failure.hasMatch()) {
            const QStringList left = failure.captured(1).split(", ");
            const QRegularExpressionMatch done = undone.match(output);
            for (const QString& package : done.hasMatch() ? done.captured(1).split(", ") : QStringList())
                EXPECT_FALSE(left.contains(package)) << output.toStdString();
            // Which of the two moved its files last is the one undone.
            const QRegularExpressionMatch undoneFirst =
                QRegularExpression("^the changes to (lib|extra) are undone, but the installation journal cannot be "
                                   "cleared \\(.+\\): its entry stays for the next run\\. Fix this, then run the "
                                   "command again\\.$")
                    .match(failure.captured(2));
            if (undoneFirst.hasMatch()) {
                const QString package = undoneFirst.captured(1);
                EXPECT_EQ(left, QStringList({package, package == "lib" ? "extra" : "lib"})) << output.toStdString();
                EXPECT_FALSE(QFileInfo::exists(installDir() + "/" + package + "/" + package + ".txt"));
                toldWhatWasUndone = true;
            }
        }
        const RunResult check = zentor({"check"});
        EXPECT_TRUE(check.standardOutput.endsWith("RepairMode: None\n")) << check.standardOutput.toStdString();
        EXPECT_EQ(agreement.disagreements().join('\n'), "");
        for (const QString package : {"lib", "extra"}) {
            if (QFileInfo::exists(installDir() + "/" + package + "/" + package + ".txt")) {
                ASSERT_EQ(zentor({"uninstall", package}).exitCode, 0);
            }
        }
    }
    EXPECT_TRUE(toldWhatWasUndone);
}

// Check on a disk that is still full, with nothing left to put right,
// answers what it can and ends with 0: with too little room to open the
// registry (SQLite writes as it opens one) it names the full disk and
// answers "Full"; with room for that, it checks as ever.
TEST_F(FullDisk, CheckOnAFullDiskAnswersAndEndsWithZero)
{
    offer({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
    ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
    const QString none = "RepairMode: None\n";
    const QString full = "Warning: Could not open the registry: No space left on device in \"" + installDir()
                         + "\" (0 bytes free).\nRepairMode: Full\nThere are 0 value(s) for Packages:\n";
    QSet<QString> answers;
    for (qint64 kibibytes = 0; kibibytes <= 64; kibibytes += 8) {
        SCOPED_TRACE(kibibytes);
        ASSERT_TRUE(disk.leaveFree(kibibytes * 1024));
        const RunResult result = zentor({"check"});
        ASSERT_TRUE(disk.release());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.standardOutput == none || result.standardOutput == full) << result.standardOutput.toStdString();
        if (kibibytes == 0) {
            EXPECT_EQ(result.standardOutput.toStdString(), full.toStdString());
        }
        answers.insert(result.standardOutput);
    }
    EXPECT_TRUE(answers.contains(none));
}

// A payload that declares more than the disk holds is refused before a byte
// of it is written, and the run leaves nothing behind. The front end tells
// why; the log has it once, as it reads, and standard error not again.
TEST_F(FullDisk, APayloadLargerThanTheTemporaryDiskIsRefusedBeforeUnpacking)
{
    offer(zeros(200 * mebibyte));
    const Snapshot before = installationSnapshot(runner, installDir());

    const LogsFromNowOn logs(runner);
    const RunResult result = zentor({"install", "big"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardOutput.contains(
        QRegularExpression("Warning: Failed to unpack 'big'.\nWarning: Not enough space in \"" +
                           QRegularExpression::escape(installDir() + "/tmp/download/zentor-unpacked/") +
                           "big_1.0.0_any.zentor\": the package needs 200.00 MiB, 6\\d.\\d\\d MiB are free.\n")))
        << result.standardOutput.toStdString();
    EXPECT_FALSE(result.standardError.contains("Not enough space")) << result.standardError.toStdString();
    EXPECT_EQ(logs.text().count("Not enough space in \"" + installDir() + "/tmp/download/zentor-unpacked/"), 1)
        << logs.text().toStdString();
    EXPECT_EQ(differences(before, installationSnapshot(runner, installDir())), QStringList());
}

// Unpacked on another disk, the files are copied into the installation,
// which has to hold them; unpacked on the installation's own disk they are
// renamed into place and need no more room than the unpacking took.
TEST_F(FullDisk, OnlyFilesCopiedFromAnotherDiskNeedRoomInTheInstallation)
{
    const struct {
        const char* name;
        bool temporaryElsewhere;
        qint64 size;
        QString failure = {};
    } cases[] = {
        {.name = "unpacked on another disk", .temporaryElsewhere = true, .size = 100 * mebibyte,
         .failure = "Failed to install: Not enough space in \"" + installDir() +
                    "\": the package needs 100.00 MiB, 6"},
        {.name = "unpacked on the installation's disk", .temporaryElsewhere = false, .size = 40 * mebibyte},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QTemporaryDir elsewhere;
        tempDir = each.temporaryElsewhere ? elsewhere.path() : QString();
        offer(zeros(each.size));
        const Snapshot before = installationSnapshot(runner, installDir());

        const RunResult result = zentor({"install", "big"});
        EXPECT_EQ(result.exitCode, each.failure.isEmpty() ? 0 : 1) << result.standardOutput.toStdString();
        // Told by the front end alone, not again on standard error.
        EXPECT_FALSE(result.standardError.contains("Not enough space")) << result.standardError.toStdString();
        if (each.failure.isEmpty()) {
            EXPECT_EQ(QFileInfo(installDir() + "/big/zeros").size(), each.size);
            EXPECT_EQ(zentor({"uninstall", "big"}).exitCode, 0);
        } else {
            EXPECT_TRUE(result.standardOutput.contains(each.failure)) << result.standardOutput.toStdString();
            EXPECT_EQ(differences(before, installationSnapshot(runner, installDir())), QStringList());
        }
    }
}

// A package file larger than the disk that it is downloaded to, with
// download into the current folder, or with install into its temporary
// folder: the transfer's failure names the full disk and the folder, in the
// words of every full disk, and leaves nothing of the file there.
TEST_F(FullDisk, ADownloadThatFillsItsDiskNamesTheFullDisk)
{
    QRandomGenerator random(4);
    QByteArray content(4 * mebibyte, '\0');
    for (char& byte : content)
        byte = char(random.bounded(256));
    offer({.name = "big", .files = {{"InstallDirectory/big/random", content}}});
    const QString url = repository.url() + PackageRepository::fileName("big", "1.0.0");
    const auto failed = [&url](const QString& folder) {
        return QRegularExpression("\nWarning: Error transferring " + QRegularExpression::escape(url) +
                                  " - Can't write data to file: No space left on device in \"" +
                                  QRegularExpression::escape(folder) + "\" \\(\\d+(\\.\\d\\d)? (bytes|KiB) free\\)\\.\n");
    };

    const struct {
        const char* what;
        QStringList command;
        int mebibytes;
        // Given as the temporary folder; otherwise the current folder.
        bool temporary;
        // Where on the disk the file goes.
        QString folder;
        int exitCode;
        QString packageFailure;
    } cases[] = {
        {.what = "download", .command = {"download", "big"}, .mebibytes = 2, .temporary = false, .folder = "",
         .exitCode = 0, .packageFailure = "Warning: Failed to download 'big': DownloadError.\n"},
        {.what = "install", .command = {"install", "big"}, .mebibytes = 3, .temporary = true, .folder = "download",
         .exitCode = 1, .packageFailure = "Error downloading.: big\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const SmallDisk small(each.mebibytes);
        ASSERT_EQ(small.failure(), QString());
        tempDir = each.temporary ? small.path() : QString();
        const RunResult result =
            zentor(each.command, {.workingDirectory = each.temporary ? QString() : small.path()});
        EXPECT_EQ(result.exitCode, each.exitCode);
        EXPECT_TRUE(result.standardOutput.contains(each.packageFailure)) << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardOutput.contains(failed(small.path(each.folder))))
            << result.standardOutput.toStdString();
        EXPECT_EQ(entriesBelow(small.path()), QStringList());
    }
}

// What a run says when the full disk holding the folder made it fail.
QString noSpaceIn(const QString& folder)
{
    return "No space left on device in \"" + folder + "\" (";
}

// Init and reset-registry on a full disk name it after the registry's
// failure. The failed init takes away the folders it made, and init works
// again once there is room.
TEST_F(FullDisk, InitAndResetRegistryNameTheFullDiskAndInitLeavesNothingItMade)
{
    const QString newInstallation = disk.path("a/b/install");
    ASSERT_TRUE(disk.fill());

    const RunResult init = runner.run({"--installdir", newInstallation, "init"});
    EXPECT_EQ(init.exitCode, 1);
    const QStringList lines = init.standardOutput.split('\n');
    ASSERT_EQ(lines.size(), 4) << init.standardOutput.toStdString();
    EXPECT_EQ(lines[0], "Initialized install dir.");
    EXPECT_TRUE(lines[1].startsWith("Warning: Failed to run creation queries. " + noSpaceIn(newInstallation)))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" free)."));
    EXPECT_EQ(lines[2], "Failed to create registry.");
    EXPECT_FALSE(QFileInfo::exists(disk.path("a")));

    const RunResult reset = zentor({"reset-registry"});
    EXPECT_EQ(reset.exitCode, 1);
    EXPECT_TRUE(reset.standardOutput.contains("Warning: Failed to run creation queries. " + noSpaceIn(installDir())))
        << reset.standardOutput.toStdString();

    ASSERT_TRUE(disk.release());
    const RunResult again = runner.run({"--installdir", newInstallation, "init"});
    EXPECT_EQ(again.exitCode, 0) << again.standardOutput.toStdString();
    EXPECT_TRUE(QFileInfo::exists(newInstallation + "/zentor.registry"));
}

// A new registry that fits while its readable copy does not: init and
// reset-registry say that other users read an older copy, naming the full
// disk, as every run that changed the registry does; standard error does
// not say it again.
TEST_F(FullDisk, AReadableCopyThatANewRegistryCannotHaveIsTold)
{
    const QString newInstallation = disk.path("new/install");
    const QString untold = "Could not make the registry's readable copy";
    const QRegularExpression told(QRegularExpression::escape(untold) +
                                  "; other users read an older one: No space left on device in \"([^\"]+)\" \\(");
    const struct {
        const char* name;
        QStringList command;
        QString folder;
    } cases[] = {
        {.name = "init", .command = {"--installdir", newInstallation, "init"}, .folder = newInstallation},
        {.name = "reset-registry", .command = at({"reset-registry"}), .folder = installDir()},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        bool copyTold = false;
        for (qint64 kibibytes = 128; kibibytes <= 768; kibibytes += 16) {
            SCOPED_TRACE(kibibytes);
            ASSERT_TRUE(disk.leaveFree(kibibytes * 1024));
            const RunResult result = runner.run(each.command);
            ASSERT_TRUE(disk.release());
            EXPECT_FALSE(result.standardError.contains(untold)) << result.standardError.toStdString();
            const QRegularExpressionMatch match = told.match(result.standardOutput);
            // The copy of a registry that stays is due too, when the new
            // one could not be made.
            if (match.hasMatch()) {
                copyTold = true;
                EXPECT_EQ(match.captured(1), each.folder);
            }
            ASSERT_TRUE(QDir(disk.path("new")).removeRecursively());
        }
        EXPECT_TRUE(copyTold);
    }
}

// A failed init takes away only what it made: what someone put in its
// folder meanwhile, or in its place, stays, with the folders that hold it,
// and init says which and why, so that the user knows what to remove.
TEST_F(FullDisk, AFailedInitLeavesWhatItDidNotMake)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no pause places in this build";
#endif
    const QString newInstallation = disk.path("a/install");
    const struct {
        const char* name;
        std::function<void()> meanwhile;
        QString why;
    } cases[] = {
        {.name = "a file put in it",
         .meanwhile = [&] { writeFile(newInstallation + "/theirs.txt", "theirs"); },
         .why = "cannot be removed: Directory not empty"},
        {.name = "another folder in its place",
         .meanwhile = [&] { ASSERT_TRUE(QDir().rmdir(newInstallation) && QDir().mkdir(newInstallation)); },
         .why = "is no longer the folder made"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto init = runner.start({"--installdir", newInstallation, "init"},
                                 {.environment = {{"ZENTOR_TEST_PAUSE_AT", "init-folder-made"}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(init->processId()); }, 60'000));
        test.meanwhile();
        ASSERT_TRUE(disk.fill());
        ASSERT_EQ(::kill(pid_t(init->processId()), SIGCONT), 0);
        const RunResult result = init->finish();

        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardOutput.endsWith("Failed to create registry.\nWarning: The folder that init made "
                                                   "stays: \""
                                                   + newInstallation + "\" " + test.why
                                                   + "; remove it before the next init.\n"))
            << result.standardOutput.toStdString();
        EXPECT_TRUE(QFileInfo(newInstallation).isDir());
        ASSERT_TRUE(disk.release());
        ASSERT_TRUE(QDir(disk.path("a")).removeRecursively());
    }
}

// A tmpfs of no set size is bound by memory alone, and counts no blocks at
// all, none available: an installation with its temporary folder there, or
// in it, installs and uninstalls, where every package was "Not enough
// space ...: 0 bytes are free".
class UnboundDisk : public FullDisk {
protected:
    UnboundDisk()
        : FullDisk(0)
    {
    }
};

TEST_F(UnboundDisk, TakesPackagesAsAnyDiskWithRoom)
{
    const PublishedPackage package{.name = "app", .files = {{"InstallDirectory/app/app.txt", "app"}}};
    offer(package);
    const RunResult install = zentor({"install", "app"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(linesStartingWith(install.standardOutput, "Warning:"), QStringList())
        << install.standardOutput.toStdString();
    EXPECT_EQ(agreement.registered(), QStringList{"app 1.0.0"});
    EXPECT_EQ(agreement.disagreements(), QStringList());

    const RunResult uninstall = zentor({"uninstall", "app"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(installDir() + "/app"));
}

// Update's list and set-config's value, in the registry or in the
// configuration file, stored on a disk left with every few KiB from none
// on: a run that fails says so on the front end, names the full disk that
// holds the store, and standard error does not say it again; with room
// again, the same command stores it.
TEST_F(FullDisk, StoringTheListOrASettingNamesTheFullDisk)
{
    offer({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
    const QString dataFolders = disk.path("data");
    const QMap<QString, QString> dataOnTheDisk{{"XDG_DATA_DIRS", dataFolders}};
    const QString configFolder = dataFolders + "/Hemlund/Varo5 Package Manager";
    const QString configFile = configFolder + "/zentor.config";
    const struct {
        const char* name;
        QStringList command;
        QMap<QString, QString> environment{};
        QString folder;
        // What the failure of the store itself says, and what standard
        // error then does not say.
        QString failure;
        QString logged;
        // What is stored before each try, where the command would store
        // what is stored already: the configuration file is not written
        // then.
        QStringList storedBefore = {};
    } cases[] = {
        {.name = "update", .command = {"update"}, .folder = installDir(),
         .failure = "Warning: Failed to update the list of available packages. The registry could not store it (",
         .logged = "the list of available packages"},
        {.name = "set-config", .command = {"set-config", "RepositoryUrl", repository.url()}, .folder = installDir(),
         .failure = "Warning: Failed to save setting \"RepositoryUrl\" to the registry (",
         .logged = "Failed to save setting"},
        {.name = "set-config --global",
         .command = {"set-config", "--global", "RepositoryUrl", repository.url()},
         .environment = dataOnTheDisk,
         .folder = configFolder,
         .failure = "Warning: Failed to save setting \"RepositoryUrl\" to the configuration file \"" + configFile +
                    "\" (",
         .logged = "Failed to save setting",
         .storedBefore = {"set-config", "--global", "RepositoryUrl", repository.url() + "before/"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const QStringList storedBefore = each.storedBefore.isEmpty() ? each.command : each.storedBefore;
        const QRegularExpression full("Warning: No space left on device in \"" + QRegularExpression::escape(each.folder) +
                                      "\" \\(\\d+(\\.\\d\\d)? (bytes|KiB) free\\)\\.\n");
        bool storeFailed = false;
        for (qint64 kibibytes = 0; kibibytes <= 64; kibibytes += 8) {
            SCOPED_TRACE(kibibytes);
            ASSERT_EQ(zentor(storedBefore, {.environment = each.environment}).exitCode, 0);
            ASSERT_TRUE(disk.leaveFree(kibibytes * 1024));
            const RunResult result = zentor(each.command, {.environment = each.environment});
            ASSERT_TRUE(disk.release());
            if (result.exitCode == 0)
                continue;
            EXPECT_EQ(result.exitCode, 1);
            const QString output = result.standardOutput;
            // The registry's opening, or the store itself, names the disk.
            EXPECT_TRUE(output.contains(full) || output.contains("Could not open the registry: No space left on device"))
                << output.toStdString();
            if (output.contains(each.failure)) {
                storeFailed = true;
                // Told once a run: where the registry could not be opened,
                // its failure named the full disk.
                if (!output.contains("Could not open the registry")) {
                    EXPECT_TRUE(output.contains(full)) << output.toStdString();
                }
            }
            EXPECT_FALSE(result.standardError.contains(each.logged)) << result.standardError.toStdString();
            const RunResult again = zentor(each.command, {.environment = each.environment});
            EXPECT_EQ(again.exitCode, 0) << again.standardOutput.toStdString();
        }
        EXPECT_TRUE(storeFailed);
    }
}

// A disk without a free inode takes no new registry file, bytes to spare:
// reset-registry says so in the system's words.
class NoInodeLeft : public FullDisk {
protected:
    NoInodeLeft()
        : FullDisk(64, 64)
    {
    }
};

TEST_F(NoInodeLeft, ResetRegistryTellsWhyItCannotMakeTheNewRegistry)
{
    ASSERT_TRUE(disk.takeEveryInode());

    const RunResult reset = zentor({"reset-registry"});

    EXPECT_EQ(reset.exitCode, 1);
    EXPECT_EQ(reset.standardOutput.toStdString(),
              ("Warning: Can't create file. Path: " + installDir()
               + "/zentor.registry.new (No space left on device)\nFailed to create registry.\n")
                  .toStdString());
    EXPECT_TRUE(QFileInfo::exists(installDir() + "/zentor.registry"));
}

// Where the package is unpacked: on the installation's own disk, whose
// files are then renamed into place, or on another, whence they are copied.
enum class Unpacked { OnTheInstallationsDisk, Elsewhere };

std::string unpackedName(const ::testing::TestParamInfo<Unpacked>& info)
{
    return info.param == Unpacked::Elsewhere ? "Elsewhere" : "OnTheInstallationsDisk";
}

// An installation on a disk of 4 MiB and a package of 400 KiB that does not
// compress: the disk fills at the registry's opening, its history row, the
// package's download, unpacking or files, the registry's commit of the
// package or its readable copy, as little room as each leaves.
class NearlyFullDisk : public FullDisk, public ::testing::WithParamInterface<Unpacked> {
protected:
    NearlyFullDisk()
        : FullDisk(4)
    {
        if (GetParam() == Unpacked::Elsewhere)
            tempDir = elsewhere.path();
    }

    void SetUp() override
    {
        FullDisk::SetUp();
        if (IsSkipped())
            return;
        QRandomGenerator random(400);
        QByteArray content(400 * 1024, '\0');
        for (char& byte : content)
            byte = char(random.bounded(256));
        offer({.name = "lib", .files = {{"InstallDirectory/lib/lib.bin", content}}});
    }

    bool isInstalled() const { return QFileInfo::exists(installDir() + "/lib/lib.bin"); }

    // The run of the command with only so many KiB free; room again after it.
    RunResult runWithFree(const QStringList& command, qint64 kibibytes)
    {
        if (!disk.leaveFree(kibibytes * 1024))
            ADD_FAILURE() << "could not fill the disk";
        const RunResult result = zentor(command);
        EXPECT_TRUE(disk.release());
        return result;
    }

    // The least room, in steps of a page (4 KiB), with which the package
    // installs: just below it the files fit, and what fails is the
    // registry's commit of the package. Each attempt that installs it is
    // undone with room again.
    qint64 leastRoomToInstall()
    {
        constexpr qint64 page = 4;
        qint64 fails = 0;
        qint64 installs = 2048;
        while (installs - fails > page) {
            const qint64 middle = (fails + installs) / 2 / page * page;
            runWithFree({"install", "lib"}, middle);
            if (isInstalled()) {
                installs = middle;
                EXPECT_EQ(zentor({"uninstall", "lib"}).exitCode, 0);
            } else {
                fails = middle;
            }
        }
        return installs;
    }

    // A run that failed, or told a failure, names the full disk as its
    // cause in the free-space check's words: in the line of a failure that
    // has no text of its own, right after the line of the first that has,
    // and on its own line once at most. A package that failed is told with its
    // reason.
    void expectFullDiskNamed(const RunResult& result, const QString& level) const
    {
        SCOPED_TRACE(level.toStdString());
        const QString output = result.standardOutput;
        EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
        const QString full = "No space left on device in \"" + QRegularExpression::escape(installDir()) +
                             "\" \\(\\d+(\\.\\d\\d)? (bytes|KiB) free\\)\\.\n";
        // A run may end well and still tell a failure ("Failed to uninstall").
        if (result.exitCode != 0 || output.contains(QRegularExpression("Failed to |Could not "))) {
            EXPECT_TRUE(output.contains(QRegularExpression(full))) << output.toStdString();
        }
        EXPECT_LE(output.count("Warning: No space left on device"), 1) << output.toStdString();
        // A failure that several places of the run meet is logged once.
        QStringList logged = result.standardError.split('\n', Qt::SkipEmptyParts);
        for (QString& line : logged)
            line = line.section(' ', 2);
        EXPECT_EQ(QSet<QString>(logged.cbegin(), logged.cend()).size(), logged.size())
            << result.standardError.toStdString();
        // What the front end tells, standard error does not tell again.
        for (const QString told : {"Could not make the registry's readable copy", "Failed to append history record"}) {
            if (output.contains(told)) {
                EXPECT_FALSE(result.standardError.contains(told)) << result.standardError.toStdString();
            }
        }
        EXPECT_FALSE(output.contains(QRegularExpression("Failed to (un)?install: \\.: "))) << output.toStdString();
        const struct {
            const char* failure;
            QString told;
        } failures[] = {
            {"Could not open the registry",
             "Warning: Could not open the registry: " + full + "Warning: Registry is not available\\.\n"},
            {"Failed to append history record", "Warning: Failed to append history record\\.\nWarning: " + full},
            {"Failed to install: ", "\nFailed to install: [^\n]+\\.: lib\nWarning: " + full},
            {"Failed to uninstall: ", "\nFailed to uninstall: [^\n]+\\.: lib\nWarning: " + full},
            {"Could not make the registry's readable copy",
             "Warning: Could not make the registry's readable copy; other users read an older one: " + full},
        };
        for (const auto& each : failures) {
            const qsizetype at = output.indexOf(each.failure);
            // A cause that an earlier failure of the run named is not told again.
            if (at >= 0 && !output.left(at).contains(QRegularExpression(full))) {
                EXPECT_TRUE(output.contains(QRegularExpression(each.told))) << each.failure << ":\n"
                                                                            << output.toStdString();
            }
        }
    }

    QTemporaryDir elsewhere;
};

// Installs on the disk left with every few KiB from none on, every page
// (4 KiB) of the last 128 KiB before the least room the package installs
// with, where the registry's commit of it fails, and removes it again with
// as little. Whichever write the disk fails, the run names it; the texts of
// each failure stay beside, and a package that failed is told with its
// reason.
TEST_P(NearlyFullDisk, EveryRunThatTheFullDiskFailsNamesIt)
{
    const qint64 leastRoom = leastRoomToInstall();
    QList<qint64> levels;
    for (qint64 kibibytes = 0; kibibytes <= 64; kibibytes += 4)
        levels.append(kibibytes);
    // Too little for the package, then about as much as it takes with the
    // registry's growth and copy.
    for (qint64 kibibytes = 128; kibibytes < leastRoom - 128; kibibytes += 128)
        levels.append(kibibytes);
    for (qint64 kibibytes = std::max<qint64>(leastRoom - 128, 68); kibibytes <= leastRoom + 16; kibibytes += 4)
        levels.append(kibibytes);

    QSet<QString> failuresSeen;
    QStringList failures{"Warning: Registry is not available.\n", "Warning: Failed to append history record.\n",
                         "Failed to install: the registry could not record it",
                         "Warning: Could not make the registry's readable copy"};
    // Files moved out to another disk leave room for the registry's commit.
    if (GetParam() == Unpacked::OnTheInstallationsDisk)
        failures.append("Failed to uninstall: the registry could not unregister it");
    const auto check = [&](const QStringList& command, qint64 kibibytes) {
        const RunResult result = runWithFree(command, kibibytes);
        expectFullDiskNamed(result, QStringLiteral("%1 with %2 KiB free").arg(command.join(' ')).arg(kibibytes));
        for (const QString& failure : failures) {
            if (result.standardOutput.contains(failure))
                failuresSeen.insert(failure);
        }
    };
    for (const qint64 kibibytes : std::as_const(levels)) {
        check({"install", "lib"}, kibibytes);
        if (isInstalled()) {
            ASSERT_EQ(zentor({"uninstall", "lib"}).exitCode, 0);
        }
    }
    for (qint64 kibibytes = 0; kibibytes <= 128; kibibytes += 4) {
        if (!isInstalled()) {
            ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
        }
        check({"uninstall", "lib"}, kibibytes);
    }
    // Each failure had its level: the registry's opening, the history row,
    // the registry's commit of the package's installation (and of its
    // removal), and the readable copy.
    for (const QString& failure : failures)
        EXPECT_TRUE(failuresSeen.contains(failure)) << failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Unpacking, NearlyFullDisk,
                         ::testing::Values(Unpacked::OnTheInstallationsDisk, Unpacked::Elsewhere), unpackedName);

} // namespace
} // namespace zentor::support
