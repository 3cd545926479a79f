// A user keeps files in the temporary folder, also in the folder that runs
// download into and in the one that holds their unpacked payloads. A run's
// own clean-up removes what the run made there, and the folders it made only
// once they are left empty: the user's files stay, with the folders that
// hold them.
#include "case_name.h"
#include "package_postponement.h"
#include "qt_printers.h"
#include "self_installation.h"

#include <QDir>

#include <gtest/gtest.h>

#include <vector>

namespace zentor::support {
namespace {

const QByteArray usersText = "the user's own";
// Their own part files too, of the names that runs of earlier versions gave
// theirs, of the package files these runs download.
const QStringList usersFiles{"download/.app_2.0.0_any.zentor.part", "download/.other_1.0.0_any.zentor.part",
                             "download/.zentor_2.0.0_any.zentor.part", "download/notes.txt",
                             "download/zentor-unpacked/notes.txt"};
// What the temporary folder holds once a run has ended.
const QString usersEntries = [] {
    QStringList entries = usersFiles + QStringList{"download", "download/zentor-unpacked"};
    entries.sort();
    return entries.join(' ');
}();

void writeUsersFiles(const QString& temporary)
{
    for (const QString& file : usersFiles)
        writeFile(temporary + "/" + file, usersText);
}

void expectUsersFiles(const QString& temporary)
{
    for (const QString& file : usersFiles)
        EXPECT_EQ(contentOf(temporary + "/" + file), usersText) << file.toStdString();
}

struct CleanUpCase {
    const char* name;
    // The runs are given a temporary folder outside the installation.
    bool givenTempDir = false;
    // Run one after the other; each ends well.
    std::vector<QStringList> commands;
    // The program that holds the installed file of app lets it go only once
    // the first command has ended (it postpones), not before the first.
    bool heldThroughTheFirst = false;
    QStringList installed;
};

void PrintTo(const CleanUpCase& test, std::ostream* out)
{
    *out << test.name;
}

// app 1.0.0 installed, 2.0.0 and other offered.
class UsersFilesInTheTemporaryFolder : public PackagePostponement,
                                       public ::testing::WithParamInterface<CleanUpCase> {
protected:
    void SetUp() override
    {
        PackagePostponement::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    }
};

TEST_P(UsersFilesInTheTemporaryFolder, StayThroughTheRunsOwnCleanUp)
{
    const CleanUpCase& test = GetParam();
    const QString temporary = test.givenTempDir ? QDir::cleanPath(installPath("../elsewhere")) : installPath("tmp");
    const QStringList given = test.givenTempDir ? QStringList{"--tempdir", temporary} : QStringList{};
    writeUsersFiles(temporary);
    if (!test.heldThroughTheFirst)
        holder->release();

    for (const QStringList& command : test.commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const RunResult run = zentor(given + command, "plain");
        ASSERT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
        expectUsersFiles(temporary);
        holder->release();
    }
    EXPECT_EQ(entriesBelow(temporary).join(' '), usersEntries);
    EXPECT_EQ(installed(), test.installed);
}

const QStringList appInstalled{"app 1.0.0 ManualInstallation"};
const QStringList installOther{"install", "other"};
const QStringList upgrade{"upgrade"};

INSTANTIATE_TEST_SUITE_P(
    Runs, UsersFilesInTheTemporaryFolder,
    ::testing::Values(
        CleanUpCase{.name = "Install",
                    .commands = {installOther},
                    .installed = {"app 1.0.0 ManualInstallation", "other 1.0.0 ManualInstallation"}},
        CleanUpCase{.name = "InstallInAGivenFolder",
                    .givenTempDir = true,
                    .commands = {installOther},
                    .installed = {"app 1.0.0 ManualInstallation", "other 1.0.0 ManualInstallation"}},
        CleanUpCase{.name = "Uninstall", .commands = {installOther, {"uninstall", "other"}}, .installed = appInstalled},
        CleanUpCase{.name = "UninstallInAGivenFolder",
                    .givenTempDir = true,
                    .commands = {installOther, {"uninstall", "other"}},
                    .installed = appInstalled},
        CleanUpCase{.name = "Upgrade", .commands = {upgrade}, .installed = {"app 2.0.0 ManualInstallation"}},
        CleanUpCase{.name = "UpgradeInAGivenFolder",
                    .givenTempDir = true,
                    .commands = {upgrade},
                    .installed = {"app 2.0.0 ManualInstallation"}},
        CleanUpCase{.name = "ContinuePostponed",
                    .commands = {{"upgrade", "--locked-files-action", "postpone"}, {"continue-postponed"}},
                    .heldThroughTheFirst = true,
                    .installed = {"app 2.0.0 ManualInstallation"}},
        CleanUpCase{.name = "ContinuePostponedInAGivenFolder",
                    .givenTempDir = true,
                    .commands = {{"upgrade", "--locked-files-action", "postpone"}, {"continue-postponed"}},
                    .heldThroughTheFirst = true,
                    .installed = {"app 2.0.0 ManualInstallation"}}),
    test::caseName);

TEST(UsersFilesInTheTemporaryFolderOfASelfUpgrade, StayThroughItsCleanUp)
{
    if (PackageRepository::developmentKey().isEmpty())
        GTEST_SKIP() << "a release key is embedded";
    for (const bool givenTempDir : {false, true}) {
        SCOPED_TRACE(givenTempDir ? "in a given folder" : "in the installation's");
        SelfInstallation self;
        self.installSelf("1.0.0");
        self.publishSelf("2.0.0");
        const QString temporary =
            givenTempDir ? QDir::cleanPath(self.installDir() + "/../elsewhere") : self.installDir() + "/tmp";
        const QStringList given = givenTempDir ? QStringList{"--tempdir", temporary} : QStringList{};
        writeUsersFiles(temporary);

        // The JSON front end repeats the command itself: no new program runs on.
        const RunResult result = self.run(given + QStringList{"--format", "json", "self-upgrade"});

        ASSERT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
        EXPECT_EQ(self.installedVersions(), QStringList("2.0.0"));
        expectUsersFiles(temporary);
        EXPECT_EQ(entriesBelow(temporary).join(' '), usersEntries);
    }
}

} // namespace
} // namespace zentor::support
