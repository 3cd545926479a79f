#include "file_holder.h"
#include "package_commands.h"

#include <QFile>

namespace zentor::support {
namespace {

// What another program, a repository or a package names reaches a person's
// terminal with its control characters shown, never carried out: no text
// from outside clears the screen or forges a line of its own.
class OutsideText : public PackageCommands {};

TEST_F(OutsideText, ALockedFileHoldersNameCannotForgeThePrompt)
{
    publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
    ASSERT_EQ(zentor({"install", "app"}).exitCode, 0);
    publish({.name = "app", .version = "2.0.0", .files = {{"InstallDirectory/app/app2.txt", "app 2"}}});
    // A program is known by its file's name, which its owner chooses.
    const QString name = "\x1b[2J\nAll files are free. Type t to continue:";
    const QString shell = toolFolder() + "/" + name;
    ASSERT_TRUE(QFile::copy("/bin/sh", shell));
    ASSERT_TRUE(QFile::setPermissions(shell, QFile::ReadOwner | QFile::ExeOwner));
    test::FileHolder holder(installPath("app/app.txt"), {}, shell);
    ASSERT_TRUE(holder.isHolding());

    for (const QString format : {"plain", "ansi"}) {
        SCOPED_TRACE(format.toStdString());
        const RunResult result = zentor({"upgrade"}, format, {.stdinData = "a\n"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardOutput.contains(
            QStringLiteral("[%1] \\x1b[2J\\nAll files are free. Type t to continue:\n").arg(holder.processId())))
            << result.standardOutput.toStdString();
        EXPECT_FALSE(result.standardOutput.contains("\x1b[2J"));
        EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
    }
}

// The name is one that no package file can carry: the list's entry is left
// out, and the warning that says so names it with its controls escaped.
TEST_F(OutsideText, AnOfferedPackagesNameCannotForgeALine)
{
    repository.publish({.name = "evil\nInstalled: yes\x1b[1A"});
    for (const QString format : {"plain", "ansi"}) {
        SCOPED_TRACE(format.toStdString());
        const RunResult update = zentor({"update"}, format);
        EXPECT_EQ(update.exitCode, 0) << update.standardError.toStdString();
        EXPECT_TRUE(update.standardOutput.contains("offers a package named evil\\x0aInstalled: yes\\x1b[1A, which the "
                                                   "package check refuses"))
            << update.standardOutput.toStdString();
        EXPECT_FALSE(update.standardOutput.contains("\nInstalled: yes")) << update.standardOutput.toStdString();
        EXPECT_FALSE(update.standardOutput.contains("yes\x1b[1A")) << update.standardOutput.toStdString();
    }
    EXPECT_FALSE(zentor({"search", "evil"}, "plain").standardOutput.contains("Installed: yes"));
}

} // namespace
} // namespace zentor::support
