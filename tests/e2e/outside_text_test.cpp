#include "background_server.h"
#include "file_holder.h"
#include "package_commands.h"

#include <QDir>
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

// A file's name comes from the server, a command word from whoever wrote
// the command line (a script that took it from elsewhere): each is shown with
// what does not show as written escaped, a format character (U+202E, which
// turns what follows) as a control.
TEST_F(OutsideText, ADownloadedFilesNameAndAnUnknownCommandWordCannotForgeALine)
{
    const QString turned = QStringLiteral("kit\u202Egpj.zentor");
    test::BackgroundServer server([](test::LoopbackServer& loopback) {
        loopback.serveBytes(QStringLiteral("/kit\u202Egpj.zentor"), "not a package");
    });
    const QString url = server.url("/kit%E2%80%AEgpj.zentor").toString(QUrl::FullyEncoded);
    const RunResult downloaded = zentor({"download", url}, "plain");
    EXPECT_EQ(downloaded.exitCode, 0) << downloaded.standardOutput.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(runner.workingDirectory()).filePath(turned)));
    EXPECT_TRUE(downloaded.standardOutput.contains(
        "Downloaded '" + url + "' as '" + QDir(runner.workingDirectory()).filePath("kit\\u202egpj.zentor") + "'."))
        << downloaded.standardOutput.toStdString();
    EXPECT_FALSE(downloaded.standardOutput.contains(turned)) << downloaded.standardOutput.toStdString();

    const RunResult unknown = runner.run({"inst\u202Eall\x1b[2J"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.standardError.contains("No such command: 'inst\\u202eall\\x1b[2J'."))
        << unknown.standardError.toStdString();
}

} // namespace
} // namespace zentor::support
