#include "link_swapper.h"
#include "other_user.h"
#include "package_commands.h"
#include "platform/tree_removal.h"

#include "qt_printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace zentor::support {
namespace {

// What a run may not touch is everything() but what it was asked to do.
class InstallationBoundaries : public LibInstalled {
protected:
    // The folder the installation directory lies in.
    QString around(const QString& relative = {}) const
    {
        const QString folder = QFileInfo(installation.installDir()).path();
        return relative.isEmpty() ? folder : folder + "/" + relative;
    }
};

// The temporary folder's download and uninstalled folders are emptied by
// every run: it must not share a place with the packages' files. The refusal
// says why.
TEST_F(InstallationBoundaries, ATemporaryFolderOverlappingTheInstallationIsRefused)
{
    publish({.name = "other", .files = {{"InstallDirectory/other/other.txt", "other"}}});
    const QString install = installation.installDir();
    const struct {
        const char* name;
        QString tempDir;
        QString why;
    } cases[] = {
        {.name = "the installation directory", .tempDir = install,
         .why = "The temporary directory \"" + install + "\" is the installation directory."},
        {.name = "the folder above it", .tempDir = around(),
         .why = "The temporary directory \"" + around() + "\" holds the installation directory \"" + install + "\"."},
        {.name = "a package's folder", .tempDir = installPath("lib"),
         .why = "The temporary directory \"" + installPath("lib") + "\" lies in the installation directory \"" + install
                + "\", where only \"" + installPath("tmp") + "\" may hold it."},
        {.name = "a folder among the packages' not there yet", .tempDir = installPath("cache"),
         .why = "The temporary directory \"" + installPath("cache") + "\" lies in the installation directory \""
                + install + "\", where only \"" + installPath("tmp") + "\" may hold it."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QStringList before = everything();

        const RunResult result = zentor({"--tempdir", test.tempDir, "install", "other"});

        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.startsWith("Incorrect value given to \"tempdir\": \"" + test.tempDir
                                                    + "\".\n" + test.why + "\nTry '"))
            << result.standardError.toStdString();
        EXPECT_EQ(everything(), before);
    }
    // Its own reserved folder, named, is the default.
    EXPECT_EQ(zentor({"--tempdir", installPath("tmp"), "install", "other"}).exitCode, 0);
}

TEST_F(InstallationBoundaries, CleanupOfTheInstallationDirectoryKeepsWhatIsNotZentors)
{
    writeFile(installPath("notes/mine.txt"), "the user's");
    QDir().mkpath(installPath("empty/deeper"));

    const LogsFromNowOn logs(runner);
    const RunResult kept = zentor({"uninstall", "lib", "--cleanup-installdir"});

    EXPECT_EQ(kept.exitCode, 0) << kept.standardOutput.toStdString();
    const QString warning = "Installation directory " + installation.installDir() + " holds other files; it was kept.";
    EXPECT_EQ(jsonWarnings(kept), QStringList{warning});
    // Told by the front end; the log has it once, standard error not again.
    EXPECT_FALSE(kept.standardError.contains(warning)) << kept.standardError.toStdString();
    EXPECT_EQ(logs.text().count(warning), 1) << logs.text().toStdString();
    EXPECT_EQ(installed(), QStringList());
    QFile mine(installPath("notes/mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "the user's");
    EXPECT_TRUE(QFileInfo::exists(installPath("zentor.registry")));

    // With only zentor's own files and empty folders left, it goes.
    ASSERT_TRUE(QFile::remove(installPath("notes/mine.txt")));
    ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
    const RunResult removed = zentor({"uninstall", "lib", "--cleanup-installdir"});
    EXPECT_EQ(jsonWarnings(removed), QStringList());
    EXPECT_FALSE(QFileInfo::exists(installation.installDir()));
}

// A package's own link leads its action paths out of the installation,
// where the text of each path stays inside.
TEST_F(InstallationBoundaries, ActionPathsThatLinksLeadOutOfTheInstallationAreRefused)
{
    writeFile(around("tool.sh"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    ASSERT_TRUE(QFile::setPermissions(around("tool.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writeFile(around("secret.inf"), "root's own");
    ASSERT_TRUE(QFile::setPermissions(around("secret.inf"), QFile::ReadOwner | QFile::WriteOwner));
    publish({.name = "sneaky",
             .files = {{"InstallDirectory/sneaky/readme.txt", "x"}},
             .symlinks = {{"InstallDirectory/cur", "."}},
             .actionsJson = R"([
                 {"action": "run-executable", "path": "InstallDirectory/cur/cur/../tool.sh", "install-args": [],
                  "uninstall-args": [], "success-exit-codes": [0]},
                 {"action": "win-driver", "inf": "InstallDirectory/cur/cur/../secret.inf"},
                 {"action": "win-service", "target": "InstallDirectory/cur/cur/../tool.sh", "name": "SneakySvc",
                  "display-name": "Sneaky", "startup": "auto"}
             ])"});
    Snapshot machineBefore;
    addSystemRoot(machineBefore, runner);

    const RunResult install = zentor({"install", "sneaky"});
    const RunResult uninstall = zentor({"uninstall", "sneaky"});

    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(around("ran")));
    Snapshot machineAfter;
    EXPECT_EQ(differences(machineBefore, addSystemRoot(machineAfter, runner)), QStringList());
    for (const char* refusal : {"Run executable action references a file ouside the install directory:",
                                "A driver action references a file ouside the install directory:",
                                "A service action references a file ouside the install directory:"})
        EXPECT_TRUE(waitForLog(refusal)) << refusal;
}

// A link that a package's action names is made as the system gets its
// name, or not at all: a name that a NUL would end early never makes a file
// of the shorter name beside the user's, and the uninstall takes none away.
TEST_F(InstallationBoundaries, ALinkWhoseNameTheSystemWouldCutIsNotMade)
{
    const QString root = runner.systemRoot();
    const struct {
        const char* what;
        QByteArray action;
        QString folder;
    } cases[] = {
        {.what = "a desktop link",
         .action = R"({"action": "win-desktop-shortcut", "target": "InstallDirectory/named/app.exe",
                       "name": "notes.txt\u0000"})",
         .folder = root + "/Desktop"},
        {.what = "a Start Menu link",
         .action = R"({"action": "win-sm-shortcut", "target": "InstallDirectory/named/app.exe", "folder": "Vendor",
                       "name": "notes.txt\u0000"})",
         .folder = root + "/StartMenu/Vendor"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        writeFile(each.folder + "/mine.txt", "mine");
        publish({.name = "named",
                 .files = {{"InstallDirectory/named/app.exe", "app"}},
                 .actionsJson = "[" + each.action + "]"});

        for (const QString command : {"install", "uninstall"}) {
            const RunResult run = zentor({command, "named"});
            EXPECT_EQ(run.exitCode, 0) << command.toStdString() << run.standardOutput.toStdString();
            EXPECT_EQ(QDir(each.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{"mine.txt"})
                << command.toStdString();
            EXPECT_EQ(contentOf(each.folder + "/mine.txt"), "mine") << command.toStdString();
        }
    }
}

// A package whose one action puts a link named so on the desktop.
PublishedPackage withDesktopLink(const QString& linkName)
{
    return {.name = "named",
            .files = {{"InstallDirectory/named/app.exe", "app"}},
            .actionsJson = R"([{"action": "win-desktop-shortcut", "target": "InstallDirectory/named/app.exe", "name": ")"
                           + linkName.toUtf8() + R"("}])"};
}

// A link of a name as long as the system takes one is made and taken away:
// the temporary name it is written under holds as much of its name as fits,
// where a name of more than 229 bytes made no link ("An error happened
// during desktop shortcut creation").
TEST_F(InstallationBoundaries, ALinkOfTheLongestNameIsMade)
{
    const QString desktop = runner.systemRoot() + "/Desktop";
    // 251 bytes, 255 with ".lnk", in characters of one and two bytes.
    const QString linkName = QString(151, 'n') + QString(50, QChar(0xE9));
    publish(withDesktopLink(linkName));

    const RunResult install = zentor({"install", "named"}, "plain");
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{linkName + ".lnk"});
    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    const RunResult uninstall = zentor({"uninstall", "named"}, "plain");
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardOutput.toStdString();
    EXPECT_EQ(QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A link's write that a kill cut short leaves its temporary on the desktop,
// among the user's files; the next write of that link (the check that runs
// the package's install actions again) removes it, and nothing of the
// user's, where it stayed there for good: links have no store lock, under
// which alone such temporaries were removed.
class KilledLinkWrite : public StoppablePackageCommands {};

TEST_F(KilledLinkWrite, LeavesNothingOnceTheLinkIsWrittenAgain)
{
    const QString desktop = runner.systemRoot() + "/Desktop";
    const QString marked = ".App.lnk.zentor-unfinished-";
    const QStringList users{"mine.txt", "App.lnk.backup", marked + "AbCdE", marked + "AbCdEfG", "kept"};
    for (const QString& user : users)
        writeFile(desktop + "/" + user, "mine");
    // A file of two names, and another user's, each under a name of the shape.
    ASSERT_EQ(::link(QFile::encodeName(desktop + "/kept").constData(),
                     QFile::encodeName(desktop + "/" + marked + "Kept12").constData()),
              0);
    writeFile(desktop + "/" + marked + "Other1", "theirs");
    ASSERT_EQ(::chown(QFile::encodeName(desktop + "/" + marked + "Other1").constData(), 65534, 65534), 0);
    QStringList before = QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    publish(withDesktopLink("App"));

    ASSERT_TRUE(zentor({"install", "named"}, "plain", stoppingAt("store-file-written")).crashed);
    const QStringList killed = QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(killed.size(), before.size() + 1) << killed.join(' ').toStdString();

    EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "Warning: Interrupted run finished: named.\nRepairMode: None\n");
    before << "App.lnk";
    before.sort();
    QStringList after = QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    after.sort();
    EXPECT_EQ(after, before);
    for (const QString& user : users)
        EXPECT_EQ(contentOf(desktop + "/" + user), "mine") << user.toStdString();
}

// A special directory that users may write to is removed by an uninstall,
// run by root, while a local user exchanges folders of it with links to
// root's own files, over and over: the removal never follows a link.
TEST_F(InstallationBoundaries, LinksALocalUserSwapsIntoASpecialDirectoryLeadItsRemovalNowhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process of another user needs root";
    const QString secret = around("secret");
    for (int file = 0; file < 50; ++file)
        writeFile(secret + QStringLiteral("/file%1").arg(file), "root's own");
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    publish({.name = "shared", .actionsJson = R"([{"action": "special-directory", "user-writable": true,
                                                  "path": "WindowsProgramData/Hemlund/Shared", "remove": true}])"});
    const QString shared = runner.systemRoot() + "/ProgramData/Hemlund/Shared";
    // What the user keeps there, theirs: folders of files, and links.
    const auto plant = [&](const QString& name) {
        for (int file = 0; file < 50; ++file)
            writeFile(shared + QStringLiteral("/%1/f%2").arg(name).arg(file), "the user's");
        ASSERT_TRUE(QFile::link(secret, shared + "/" + name + "-bait"));
        QDirIterator entries(shared, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (entries.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(entries.next()).constData(), otherUser, otherUser), 0);
    };

    int exchanged = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(zentor({"install", "shared"}).exitCode, 0);
        ASSERT_EQ(QFileInfo(shared).permissions() & QFile::WriteOther, QFile::WriteOther);
        QVector<QPair<QString, QString>> pairs;
        for (const QString name : {"a", "b", "c", "d"}) {
            plant(name);
            pairs.append({name, name + "-bait"});
        }
        LinkSwapper swapper(shared, pairs);
        ASSERT_TRUE(swapper.isRunning());

        const RunResult uninstall = zentor({"uninstall", "shared"});
        exchanged += swapper.stop();

        EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardOutput.toStdString();
        EXPECT_EQ(QDir(secret).entryList(QDir::Files).size(), 50);
        EXPECT_FALSE(QFileInfo::exists(shared));
        // Whatever a failed removal left must not stand in the next round's way.
        platform::removeTree(shared);
    }
    EXPECT_GT(exchanged, 0);
}

} // namespace
} // namespace zentor::support
