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

TEST_F(OutsideText, AnOfferedPackagesNameCannotForgeALine)
{
    publish({.name = "evil\nInstalled: yes\x1b[1A"});
    for (const QStringList& command : {QStringList{"search", "evil"}, QStringList{"show", "evil\nInstalled: yes\x1b[1A"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const RunResult result = zentor(command, "plain");
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        // The table's title line, after the warning of show.
        EXPECT_TRUE(("\n" + result.standardOutput).contains("\nevil\\nInstalled: yes\\x1b[1A:\n"))
            << result.standardOutput.toStdString();
        EXPECT_FALSE(result.standardOutput.contains("\nInstalled: yes")) << result.standardOutput.toStdString();
        EXPECT_FALSE(result.standardOutput.contains("\x1b")) << result.standardOutput.toStdString();
    }
}

} // namespace
} // namespace zentor::support
