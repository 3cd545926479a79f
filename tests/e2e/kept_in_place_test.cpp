// What a run finds that is not the package's is never removed with the
// run's undo data: it stays where it lies, and the user is told where.
#include "file_modes.h"
#include "package_commands.h"

#include <QDir>
#include <QFile>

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

} // namespace
} // namespace zentor::support
