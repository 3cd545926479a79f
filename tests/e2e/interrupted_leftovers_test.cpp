// A run cut short leaves its working files in its temporary folder (package
// files, unpacked payloads) and in the installation's own (the files its
// uninstall moved aside). The next run that holds the installation and that
// folder, check or one that changes nothing, puts the run right and removes
// them, and nothing else there.
#include "case_name.h"
#include "other_user.h"
#include "package_commands.h"
#include "qt_printers.h"
#include "scratch_database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zentor::support {
namespace {

const PublishedPackage lib{.name = "lib",
                           .files = {{"InstallDirectory/lib/lib.txt", "lib"}, {"InstallDirectory/lib/sub/x.txt", "x"}}};
const PublishedPackage solo{.name = "solo",
                            .files = {{"InstallDirectory/solo/a.txt", "solo a"},
                                      {"InstallDirectory/solo/b.txt", "solo b"},
                                      {"InstallDirectory/solo/c.txt", "solo c"}}};

const QByteArray usersText = "the user's own";

// lib installed, solo offered.
class LeftoversOfAStoppedRun : public StoppablePackageCommands {
protected:
    void SetUp() override
    {
        StoppablePackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish(lib);
        publish(solo);
        ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
    }
};

struct LeftoverCase {
    const char* name;
    QStringList command;
    QString place;
    // The run stopped and the runs after it are given a temporary folder
    // outside the installation.
    bool givenTempDir = false;
    // The first run after the stop: check, or a run that changes nothing.
    QStringList next;
};

void PrintTo(const LeftoverCase& test, std::ostream* out)
{
    *out << test.name;
}

class LeftoversOfAStoppedRunGo : public LeftoversOfAStoppedRun,
                                 public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoversOfAStoppedRunGo, WithTheNextRunAndTheUsersFilesStay)
{
    const LeftoverCase& test = GetParam();
    const QString temporary = test.givenTempDir ? QDir::cleanPath(installPath("../elsewhere")) : installPath("tmp");
    const QStringList given = test.givenTempDir ? QStringList{"--tempdir", temporary} : QStringList{};
    // The user's: one file beside the run's folders, one in the folder the
    // runs download into.
    const QString usersOwn = "download download/mine.txt mine.txt";
    writeFile(temporary + "/mine.txt", usersText);
    writeFile(temporary + "/download/mine.txt", usersText);

    // What is in the run's temporary folder and in the installation's own.
    const auto left = [&] {
        return (entriesBelow(temporary) + (test.givenTempDir ? temporaryEntries() : QStringList{})).join(' ');
    };

    const RunResult stopped = zentor(given + test.command, "json", stoppingAt(test.place));
    ASSERT_TRUE(stopped.crashed) << test.place.toStdString() << " not reached: " << stopped.standardOutput.toStdString();
    ASSERT_NE(left(), usersOwn);

    const RunResult next = zentor(given + test.next, "plain");
    EXPECT_EQ(next.exitCode, 0) << next.standardOutput.toStdString();
    EXPECT_EQ(left(), usersOwn);
    EXPECT_EQ(contentOf(temporary + "/mine.txt"), usersText);
    EXPECT_EQ(contentOf(temporary + "/download/mine.txt"), usersText);
    EXPECT_EQ(zentor(given + QStringList{"check"}, "plain").standardOutput, "RepairMode: None\n");
}

const QStringList check{"check"};
// Nothing newer is offered: nothing to do.
const QStringList upgrade{"upgrade"};

INSTANTIATE_TEST_SUITE_P(
    Places, LeftoversOfAStoppedRunGo,
    ::testing::Values(
        LeftoverCase{.name = "InstallWhileDownloading",
                     .command = {"install", "solo"},
                     .place = "download-started",
                     .next = check},
        LeftoverCase{.name = "InstallOnceUnpacked",
                     .command = {"install", "solo"},
                     .place = "package-unpacked",
                     .next = check},
        LeftoverCase{.name = "InstallOnceUnpackedInAGivenFolder",
                     .command = {"install", "solo"},
                     .place = "package-unpacked",
                     .givenTempDir = true,
                     .next = upgrade},
        LeftoverCase{.name = "InstallMovingFilesInAGivenFolder",
                     .command = {"install", "solo"},
                     .place = "file-moved:2",
                     .givenTempDir = true,
                     .next = check},
        LeftoverCase{.name = "InstallAfterItsCommit",
                     .command = {"install", "solo"},
                     .place = "change-committed",
                     .next = upgrade},
        LeftoverCase{.name = "InstallDuringItsCleanUp",
                     .command = {"install", "solo"},
                     .place = "temporary-removed:1",
                     .next = check},
        LeftoverCase{.name = "UninstallMovingFilesAside",
                     .command = {"uninstall", "lib"},
                     .place = "file-moved:1",
                     .next = check},
        LeftoverCase{.name = "UninstallAfterItsCommitInAGivenFolder",
                     .command = {"uninstall", "lib"},
                     .place = "change-committed",
                     .givenTempDir = true,
                     .next = upgrade}),
    test::caseName);

// The other user's link in the temporary folder, planted after an install
// stopped once it had unpacked solo, leads to a folder of root's that holds
// what the run made there by name: the next run leaves that folder as it was.
TEST_F(LeftoversOfAStoppedRun, ALinkPlantedInTheTemporaryFolderLeadsNoRemovalOutOfIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's link takes root to plant";
    const QString unpacked = "download/zentor-unpacked/solo_1.0.0_any.zentor";
    const struct {
        const char* where;
        QString link;
        // What stays in the temporary folder: the link, when it stands in
        // place of a folder of the run's.
        QString left = {};
    } cases[] = {
        {.where = "in place of the folder of unpacked payloads",
         .link = "download/zentor-unpacked",
         .left = "download download/zentor-unpacked"},
        {.where = "in the unpacked payload", .link = unpacked + "/planted"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.where);
        QTemporaryDir roots;
        writeFile(roots.filePath("solo_1.0.0_any.zentor/data/InstallDirectory/solo/a.txt"), "root's");
        writeFile(roots.filePath("keep.txt"), "root's");
        ASSERT_TRUE(zentor({"install", "solo"}, "json", stoppingAt("package-unpacked")).crashed);
        const QString link = installPath("tmp/" + each.link);
        ASSERT_TRUE(QDir(link).removeRecursively());
        ASSERT_TRUE(QFile::link(roots.path(), link));
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), otherUser, otherUser), 0);

        const RunResult check = zentor({"check"}, "plain");
        EXPECT_TRUE(check.standardOutput.endsWith("RepairMode: None\n")) << check.standardOutput.toStdString();
        EXPECT_EQ(contentOf(roots.filePath("solo_1.0.0_any.zentor/data/InstallDirectory/solo/a.txt")), "root's");
        EXPECT_EQ(contentOf(roots.filePath("keep.txt")), "root's");
        EXPECT_EQ(temporaryEntries().join(' '), each.left);
        QFile::remove(link);
    }
}

// A run given a temporary folder was cut short, and the folder has gone since
// (a sweep of old temporary files took it). Another user plants a link at its
// path to the installation's own temporary folder, where root keeps files at
// the paths of the run's. Root's next check finds that the folder at the
// rows' path is not the one they were written for: it forgets them, and
// root's files stay. Rows that an older version wrote name no folder's
// identity: they are taken only where nobody else could have led their
// folder's path elsewhere, and here, with the other user's link on it, they
// are said once and forgotten as well.
TEST_F(LeftoversOfAStoppedRun, RowsOfAFolderThatHasGoneLeadNoRemovalWhereAnotherUsersLinkPoints)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's link takes root to set up";
    const QStringList roots = {"download/solo_1.0.0_any.zentor",
                               "download/zentor-unpacked/solo_1.0.0_any.zentor/data/InstallDirectory/solo/a.txt"};
    for (const bool olderVersion : {false, true}) {
        SCOPED_TRACE(olderVersion ? "rows of an older version" : "rows with their folder's identity");
        // As /tmp is, and in it, where the other user can reach it: every user
        // may add to it, and the sticky bit keeps what each adds their own.
        QTemporaryDir shared("/tmp/zentor-shared-XXXXXX");
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        // Made by root, as only root may change it.
        const QString given = shared.filePath("given");
        ASSERT_TRUE(QDir().mkpath(given));
        const RunResult stopped =
            zentor({"--tempdir", given, "install", "solo"}, "json", stoppingAt("package-unpacked"));
        ASSERT_TRUE(stopped.crashed) << stopped.standardOutput.toStdString();
        if (olderVersion) {
            testing::ScratchDatabase::attach(installPath("zentor.registry"))
                .exec("UPDATE working_files SET temporary_folder_identity = NULL");
        }
        ASSERT_TRUE(QDir(given).removeRecursively());
        for (const QString& file : roots)
            writeFile(installPath("tmp/" + file), "root's");
        const OtherUserRun planted = runAsOtherUser({"ln", "-s", installPath("tmp"), given});
        ASSERT_EQ(planted.exitCode, 0) << planted.errors.toStdString();
        struct stat link {};
        ASSERT_EQ(::lstat(QFile::encodeName(given).constData(), &link), 0);
        ASSERT_EQ(link.st_uid, otherUser);

        const RunResult check = zentor({"check"}, "plain");
        EXPECT_EQ(check.exitCode, 0) << check.standardOutput.toStdString();
        EXPECT_TRUE(check.standardOutput.endsWith("RepairMode: None\n")) << check.standardOutput.toStdString();
        for (const QString& file : roots)
            EXPECT_EQ(contentOf(installPath("tmp/" + file)), "root's") << file.toStdString();
        EXPECT_EQ(testing::ScratchDatabase::attach(installPath("zentor.registry")).count("working_files"), 0);
        const QString said = "Forgetting \"download\", written down as working file";
        EXPECT_EQ(check.standardError.count(said), olderVersion ? 1 : 0) << check.standardError.toStdString();
        if (olderVersion) {
            EXPECT_TRUE(check.standardError.contains(
                "of the temporary folder \"" + given + "\" without that folder's identity: its path is not one that "
                "only this user can change (" + given + " is a link)"))
                << check.standardError.toStdString();
        }
        EXPECT_FALSE(zentor({"check"}, "plain").standardError.contains("Forgetting"));
        ASSERT_TRUE(QDir(installPath("tmp/download")).removeRecursively());
    }
}

// Everything below the folder, its files' contents beside their names.
QStringList treeBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        // Each run writes the registry and its readable copy.
        if (!relative.contains("zentor.registry"))
            entries << relative + " " + QString::fromUtf8(QFileInfo(path).isFile() ? contentOf(path) : "");
    }
    entries.sort();
    return entries;
}

// A damaged or hand-edited registry holds a row of working files whose path a
// NUL cuts short: judged as text, ".." and a NUL is a name, but the system
// takes the name for "..". Nothing goes, neither above the temporary folder
// (the installation and the folders that hold it) nor in it, and check
// answers as ever. The table is the one an older program made.
TEST(WorkingFilesOfAnEditedRegistry, ARowWithANulLeadsNoRemovalOutOfItsFolder)
{
    ZentorRunner runner;
    QTemporaryDir scratch;
    const QString install = scratch.filePath("A/B/C/inst");
    ASSERT_EQ(runner.run({"--installdir", install, "init"}).exitCode, 0);
    for (const QString file : {"A/keep.txt", "A/B/keep.txt", "A/B/C/keep.txt", "A/B/C/inst/keep.txt",
                               "A/B/C/inst/tmp/mine.txt", "A/B/C/inst/tmp/download/mine.txt"})
        writeFile(scratch.filePath(file), usersText);
    ASSERT_EQ(runner.run({"--installdir", install, "check"}).exitCode, 0);
    const QStringList before = treeBelow(scratch.path());
    // "..", "../..", "../../..", "../../../.." and ".", each part with a NUL after it.
    for (const QString hex : {"2E2E00", "2E2E002F2E2E00", "2E2E002F2E2E002F2E2E00", "2E2E002F2E2E002F2E2E002F2E2E00",
                              "2E00"}) {
        SCOPED_TRACE(hex.toStdString());
        testing::ScratchDatabase::attach(install + "/zentor.registry")
            .exec("create table if not exists working_files (entry_id integer primary key not null, "
                  "temporary_folder text not null, path text not null, empty_folder_only integer not null "
                  "default 0)");
        testing::ScratchDatabase::attach(install + "/zentor.registry")
            .exec(QString("insert into working_files (temporary_folder, path) values ('%1', CAST(X'%2' AS TEXT))")
                      .arg(install + "/tmp", hex));

        const RunResult check = runner.run({"--installdir", install, "check"});

        EXPECT_EQ(check.exitCode, 0) << check.standardError.toStdString();
        EXPECT_EQ(check.standardOutput, "RepairMode: None\n");
        EXPECT_EQ(treeBelow(scratch.path()), before);
        EXPECT_EQ(testing::ScratchDatabase::attach(install + "/zentor.registry").count("working_files"), 0);
    }
}

// A row of working files whose path holds a part longer than a name may be
// names no place that the system can take: the next check says so once and
// forgets it, where each check and install warned anew that the file name was
// too long and kept it.
TEST(WorkingFilesOfAnEditedRegistry, ARowLongerThanANameMayBeIsToldOnceAndForgotten)
{
    ZentorRunner runner;
    QTemporaryDir scratch;
    const QString install = scratch.filePath("inst");
    ASSERT_EQ(runner.run({"--installdir", install, "init"}).exitCode, 0);
    writeFile(install + "/tmp/download/mine.txt", usersText);
    const QString tooLong = "download/" + QString(256, 'n');
    // The table as an older program made it.
    testing::ScratchDatabase::attach(install + "/zentor.registry")
        .exec("create table if not exists working_files (entry_id integer primary key not null, "
              "temporary_folder text not null, path text not null, empty_folder_only integer not null default 0)");
    testing::ScratchDatabase::attach(install + "/zentor.registry")
        .exec(QString("insert into working_files (temporary_folder, path) values ('%1', '%2')")
                  .arg(install + "/tmp", tooLong));

    const RunResult check = runner.run({"--installdir", install, "check"});
    const RunResult again = runner.run({"--installdir", install, "check"});

    EXPECT_EQ(check.standardOutput, "RepairMode: None\n");
    EXPECT_EQ(check.standardError.count("Leaving \"" + tooLong + "\", written down as working file"), 1)
        << check.standardError.toStdString();
    EXPECT_FALSE(check.standardError.contains("File name too long")) << check.standardError.toStdString();
    EXPECT_EQ(again.standardOutput, "RepairMode: None\n");
    EXPECT_EQ(again.standardError.toStdString(), "");
    EXPECT_EQ(testing::ScratchDatabase::attach(install + "/zentor.registry").count("working_files"), 0);
    EXPECT_EQ(contentOf(install + "/tmp/download/mine.txt"), usersText);
}

} // namespace
} // namespace zentor::support
