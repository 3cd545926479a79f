/*
 * Tests the desktop and Start Menu shortcut actions inside an enclosed system root, whose Desktop
 * and StartMenu folders receive the link files, read and written through winsim. The fixture
 * writes a target executable into a temporary package directory. Each test drives the act
 * functions, then inspects link contents, captured log messages, or a diff of the whole root tree
 * against a snapshot. Besides the install and uninstall round trip, the tests cover link naming,
 * pruning of emptied sub-folders, checking an installed link, refusing names that leave the known
 * folder, not following symlinks, and failure reporting.
 */
#include "act/check_action.h"
#include "act/win/shortcut_actions.h"
#include "enclosed_system_root.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "winsim/shell_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace zentor::act {
namespace {

using types::WinDesktopShortcutAction;
using types::WinStartMenuShortcutAction;

// Makes any missing parent folders first. The ASSERT returns only from this helper, so a failed
// open is recorded, the write is skipped, and the caller keeps going.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class ShortcutActions : public ::testing::Test {
protected:
    // Every test starts with the target present, since the check requires it to exist.
    ShortcutActions() { writeFile(target); }

    // Where a link file of the given name lands in each known folder of the root.
    QString desktop(const QString& name) const { return root.filePath("Desktop/" + name); }
    QString startMenu(const QString& name) const { return root.filePath("StartMenu/" + name); }

    testing::EnclosedSystemRoot root;
    // Declared before target, whose initializer reads it; member order guarantees package is
    // constructed first.
    QTemporaryDir package;
    const QString target = package.filePath("bin/Tool.Main.exe");
};

// An empty name falls back to the target's text before its first dot, so Tool.Main.exe gives Tool
// and .hidden gives an empty name and just .lnk. The suffix is appended even when already present,
// and the folder prefixes only the Start Menu name.
TEST(ShortcutFileNames, AlwaysEndInLnkAdded)
{
    const struct {
        QString name;
        QString target;
        QString folder;
        QString desktop;
        QString startMenu;
    } cases[] = {
        {.name = "", .target = "C:/Suite/Tool.Main.exe", .folder = "", .desktop = "Tool.lnk", .startMenu = "Tool.lnk"},
        {.name = "App", .target = "C:/Suite/Tool.exe", .folder = "", .desktop = "App.lnk", .startMenu = "App.lnk"},
        {.name = "App.lnk", .target = "C:/Suite/Tool.exe", .folder = "", .desktop = "App.lnk.lnk",
         .startMenu = "App.lnk.lnk"},
        {.name = "Tool", .target = "C:/Suite/Tool.exe", .folder = "Suite", .desktop = "Tool.lnk",
         .startMenu = "Suite/Tool.lnk"},
        {.name = "", .target = "/opt/suite/.hidden", .folder = "Suite/Sub", .desktop = ".lnk",
         .startMenu = "Suite/Sub/.lnk"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(util::desktopShortcutFileName({each.target, each.name, "", 0}), each.desktop);
        EXPECT_EQ(util::startMenuShortcutFileName({each.target, each.folder, each.name, "", 0}), each.startMenu);
    }
}

TEST_F(ShortcutActions, InstallWritesTheLinkAndUninstallRemovesIt)
{
    // Canonical, so a temporary path reached through a symlink still equals the working directory
    // the link records.
    const QString canonicalDirectory = QFileInfo(package.filePath("bin")).canonicalFilePath();
    const struct {
        const char* name;
        types::Action action;
        QString linkFile;
        winsim::ShellLink link;
    } cases[] = {
        {.name = "desktop, icon", .action = WinDesktopShortcutAction{target, "", "C:/icons/suite.ico", 3},
         .linkFile = desktop("Tool.lnk"), .link = {target, canonicalDirectory, "C:/icons/suite.ico", 3}},
        {.name = "desktop, no icon: no index", .action = WinDesktopShortcutAction{target, "My App.lnk", "", 5},
         .linkFile = desktop("My App.lnk.lnk"), .link = {target, canonicalDirectory, "", 0}},
        {.name = "start menu", .action = WinStartMenuShortcutAction{target, "", "Tool", "", 0},
         .linkFile = startMenu("Tool.lnk"), .link = {target, canonicalDirectory, "", 0}},
        {.name = "start menu, folder", .action = WinStartMenuShortcutAction{target, "Suite", "Tool", "", 0},
         .linkFile = startMenu("Suite/Tool.lnk"), .link = {target, canonicalDirectory, "", 0}},
    };
    // Without an icon path the stored index is 0, even when the action gives 5.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The lambdas pick the desktop or Start Menu functions by the variant's alternative, so
        // one loop serves both kinds.
        const bool onDesktop = std::holds_alternative<WinDesktopShortcutAction>(each.action);
        const auto install = [&] {
            return onDesktop ? installDesktopShortcut(std::get<WinDesktopShortcutAction>(each.action))
                             : installStartMenuShortcut(std::get<WinStartMenuShortcutAction>(each.action));
        };
        const auto uninstall = [&](bool upgrade) {
            return onDesktop ? uninstallDesktopShortcut(std::get<WinDesktopShortcutAction>(each.action), upgrade)
                             : uninstallStartMenuShortcut(std::get<WinStartMenuShortcutAction>(each.action), upgrade);
        };
        EXPECT_EQ(install(), (ActionResult{true, false}));
        EXPECT_EQ(winsim::readShellLink(each.linkFile), each.link);
        // An upgrade uninstall removes the link just as a plain one does.
        EXPECT_EQ(uninstall(true), (ActionResult{true, false}));
        EXPECT_FALSE(QFile::exists(each.linkFile));
        // Nothing to remove is no failure either.
        EXPECT_EQ(uninstall(false), (ActionResult{true, false}));
    }
    // The Suite sub-folder made by the folder case must be gone as well, so no case leaves folders
    // behind.
    EXPECT_TRUE(QDir(root.filePath("Desktop")).isEmpty());
    EXPECT_TRUE(QDir(root.filePath("StartMenu")).isEmpty());
}

TEST_F(ShortcutActions, RemovalTakesTheSubFoldersItEmptiesButNeverTheKnownFolder)
{
    // The backslash in the folder is read as a separator, giving StartMenu/Suite/Tools.
    const WinStartMenuShortcutAction deep{target, "Suite\\Tools", "Tool", "", 0};
    EXPECT_EQ(installStartMenuShortcut(deep), (ActionResult{true, false}));
    EXPECT_TRUE(QFile::exists(startMenu("Suite/Tools/Tool.lnk")));
    writeFile(startMenu("Suite/Readme.lnk"));

    // Tools is left empty and goes, while Suite still holds Readme.lnk and stays.
    EXPECT_EQ(uninstallStartMenuShortcut(deep, false), (ActionResult{true, false}));
    EXPECT_FALSE(QFileInfo::exists(startMenu("Suite/Tools")));
    EXPECT_TRUE(QFile::exists(startMenu("Suite/Readme.lnk")));

    const WinStartMenuShortcutAction next{target, "Suite", "Readme", "", 0};
    // Removing the last link empties Suite, which then goes too, but the StartMenu known folder
    // itself is kept.
    EXPECT_EQ(uninstallStartMenuShortcut(next, false), (ActionResult{true, false}));
    EXPECT_FALSE(QFileInfo::exists(startMenu("Suite")));
    EXPECT_TRUE(QFileInfo(root.filePath("StartMenu")).isDir());
}

TEST_F(ShortcutActions, TheCheckWantsALinkToTheExistingTarget)
{
    const WinDesktopShortcutAction action{target, "Tool", "", 0};
    const QString link = desktop("Tool.lnk");
    const struct {
        const char* name;
        std::function<void()> change;
        bool valid;
    } cases[] = {
        {.name = "as installed", .change = [] {}, .valid = true},
        {.name = "target gone", .change = [&] { QFile::remove(target); }, .valid = false},
        {.name = "a plain file", .change = [&] { writeFile(link, "plain text\n"); }, .valid = false},
        {.name = "another target",
         .change = [&] { winsim::writeShellLink(link, {package.filePath("bin/other.exe"), "", "", 0}); },
         .valid = false},
        {.name = "no link", .change = [&] { QFile::remove(link); }, .valid = false},
    };
    // Each case first restores the installed state and creates other.exe, so the case's own change
    // is the only difference.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        writeFile(target);
        installDesktopShortcut(action);
        writeFile(package.filePath("bin/other.exe"));
        each.change();
        EXPECT_EQ(win::checkDesktopShortcut(util::desktopShortcutFileName(action), target), each.valid);
    }
    // The same file named another way is the same target.
    writeFile(target);
    installDesktopShortcut(action);
    // A doubled slash and a dot segment name the same file, and the check still accepts it.
    EXPECT_TRUE(win::checkDesktopShortcut("Tool.lnk", package.path() + "//bin/./Tool.Main.exe"));
    // Only a desktop link exists, so the Start Menu check finds nothing.
    EXPECT_FALSE(win::checkStartMenuShortcut("Tool.lnk", target));
}

// A link file whose name or folder would put it outside its known folder is
// refused before anything is written or deleted; the action still succeeds.
TEST_F(ShortcutActions, ALinkOutsideItsFolderIsRefused)
{
    const QString absolute = root.outerPath() + "/absolute";
    const struct {
        const char* name;
        types::Action action;
    } cases[] = {
        {.name = "desktop name climbing out", .action = WinDesktopShortcutAction{target, "../Outside", "", 0}},
        {.name = "desktop name with backslashes",
         .action = WinDesktopShortcutAction{target, "a\\..\\..\\..\\Outside", "", 0}},
        {.name = "desktop name absolute", .action = WinDesktopShortcutAction{target, absolute, "", 0}},
        {.name = "desktop name of a drive",
         .action = WinDesktopShortcutAction{target, "C:\\Users\\Public\\Desktop\\x", "", 0}},
        {.name = "start menu folder ..", .action = WinStartMenuShortcutAction{target, "..", "Outside", "", 0}},
        {.name = "start menu folder ../..", .action = WinStartMenuShortcutAction{target, "../..", "Outside", "", 0}},
        {.name = "start menu folder absolute",
         .action = WinStartMenuShortcutAction{target, absolute, "Outside", "", 0}},
        {.name = "start menu folder a root backslash",
         .action = WinStartMenuShortcutAction{target, "\\", "Outside", "", 0}},
    };
    // The folders exist before the comparison starts, and files wait where a
    // link or a removal would land.
    win::desktopFolder(winsim::FolderLookUp::MakeMissing);
    // Both known folders are made before the snapshot, so their creation is not counted as a
    // change.
    win::commonStartMenuFolder(winsim::FolderLookUp::MakeMissing);
    // Files are placed wherever an escaped link could be written or removed, so any overwrite or
    // deletion would show in the diff.
    for (const QString& planted : {root.filePath("Outside.lnk"), root.outerPath() + "/Outside.lnk",
                                   absolute + ".lnk", absolute + "/Outside.lnk"})
        writeFile(planted);
    const support::Snapshot before = root.tree();

    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const MessageCapture messages;
        const ActionResult done{true, false};
        if (const auto* onDesktop = std::get_if<WinDesktopShortcutAction>(&each.action)) {
            EXPECT_EQ(installDesktopShortcut(*onDesktop), done);
            EXPECT_FALSE(checkAction(each.action));
            EXPECT_EQ(uninstallDesktopShortcut(*onDesktop, false), done);
        } else {
            const auto& inStartMenu = std::get<WinStartMenuShortcutAction>(each.action);
            EXPECT_EQ(installStartMenuShortcut(inStartMenu), done);
            EXPECT_FALSE(checkAction(each.action));
            EXPECT_EQ(uninstallStartMenuShortcut(inStartMenu, false), done);
        }
        // One refusal each from install, check and uninstall makes three.
        EXPECT_EQ(messages.texts(QtWarningMsg).filter("Link file would lie outside its folder:").size(), 3);
        // Only the install reports a failed creation for the target.
        EXPECT_EQ(messages.texts(QtWarningMsg).filter("shortcut creation for \"" + target + "\"").size(), 1);
        EXPECT_EQ(support::differences(before, root.tree()), QStringList{});
    }
}

// A link put in the known folder where the link file or a sub-folder of it
// goes is neither written through nor followed out by the removal.
TEST_F(ShortcutActions, ALinkOnTheWayIsNeverFollowedOut)
{
    const QString outside = root.outerPath() + "/Target";
    writeFile(outside + "/Tool.lnk", "someone else's");
    writeFile(outside + "/file", "someone else's");
    win::desktopFolder(winsim::FolderLookUp::MakeMissing);
    QDir().mkpath(startMenu(""));
    // Suite inside StartMenu points outside the root, and the desktop's Tool.lnk is a symlink to
    // an outside file.
    ASSERT_TRUE(QFile::link(outside, startMenu("Suite")));
    ASSERT_TRUE(QFile::link(outside + "/file", desktop("Tool.lnk")));
    const support::Snapshot before = root.tree();

    const MessageCapture messages;
    const ActionResult done{true, false};
    EXPECT_EQ(installStartMenuShortcut({target, "Suite", "Tool", "", 0}), done);
    EXPECT_EQ(uninstallStartMenuShortcut({target, "Suite", "Tool", "", 0}, false), done);
    EXPECT_EQ(installDesktopShortcut({target, "Tool", "", 0}), done);
    // The Start Menu install, the Start Menu uninstall and the desktop install each refuse once;
    // the root tree and the outside Tool.lnk stay as they were.
    EXPECT_EQ(messages.texts(QtWarningMsg).filter("Link file would lie outside its folder:").size(), 3);
    EXPECT_EQ(support::differences(before, root.tree()), QStringList{});
    EXPECT_TRUE(QFile::exists(outside + "/Tool.lnk"));

    // The link standing in the link file's place is the package's to remove.
    EXPECT_EQ(uninstallDesktopShortcut({target, "Tool", "", 0}, false), done);
    EXPECT_FALSE(QFileInfo(desktop("Tool.lnk")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + "/file"));
}

TEST_F(ShortcutActions, AFolderThatCannotBeMadeFailsOnlyTheLink)
{
    // A file sits where the Suite folder must go. Install still reports success, with a debug and
    // a warning message.
    writeFile(startMenu("Suite"));
    const MessageCapture messages;
    EXPECT_EQ(installStartMenuShortcut({target, "Suite", "Tool", "", 0}), (ActionResult{true, false}));
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Failed to create directory for link file."));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "An error happened during sm shortcut creation for"));

    // A field the link file cannot hold fails its saving.
    EXPECT_FALSE(win::createDesktopShortcut("Tool", target, "bad\nicon", 0));
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Failed to save the link file: \"0x00000016\""))
        << messages.texts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(desktop("Tool.lnk")));
}

// A 0x prefix followed by eight zero-padded lowercase hex digits.
TEST(PrintHex, WritesEightDigits)
{
    EXPECT_EQ(win::printHex(0), "0x00000000");
    EXPECT_EQ(win::printHex(0x80070005), "0x80070005");
    EXPECT_EQ(win::printHex(0x1f), "0x0000001f");
}

} // namespace
} // namespace zentor::act
