/*
 * Tests the special-directory actions, which map a path such as WindowsProgramData/Vendor/Data
 * onto a known folder under the enclosed system root. The actions create the directory below that
 * folder, give it rights, or remove it. Install is checked for made parents and an exact mode on
 * the last directory. Uninstall is checked for removing only when the action's third field asks.
 * Parsing and resolving are checked for rejecting unknown folders, empty sub-paths and sub-paths
 * that leave the folder. Root-tree snapshots show that refused or failed actions change nothing.
 * Planted symlinks show that rights and removal never follow a link.
 */
#include "act/win/special_directory_actions.h"
#include "enclosed_system_root.h"
#include "message_capture.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zentor::act {
namespace {

using types::SpecialDirectoryAction;

// stat follows symlinks, so a link reports its target's mode. Masking with 07777 keeps the
// permission, setuid, setgid and sticky bits. A failed stat returns 0, which matches no expected
// mode.
unsigned modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

class SpecialDirectoryActions : public ::testing::Test {
protected:
    testing::EnclosedSystemRoot root;
};

// The directory and its missing parents are made; the directory alone gets
// the rights, the whole mode replaced.
TEST_F(SpecialDirectoryActions, InstallCreatesTheDirectoryWithItsRights)
{
    // With userWritable set the mode is 0777, otherwise 0755. Backslashes separate components too,
    // and a/./../b/ resolves to b without a ever being made.
    const struct {
        QString path;
        bool userWritable;
        QString directory;
        unsigned mode;
    } cases[] = {
        {.path = "WindowsProgramData/Vendor/Data", .userWritable = true, .directory = "ProgramData/Vendor/Data",
         .mode = 0777},
        {.path = "WindowsProgramData/Vendor/Data", .userWritable = false, .directory = "ProgramData/Vendor/Data",
         .mode = 0755},
        {.path = "WindowsProgramFiles/Vendor", .userWritable = false, .directory = "ProgramFiles/Vendor", .mode = 0755},
        {.path = "WindowsProgramFiles/Vendor\\Sub Dir", .userWritable = true,
         .directory = "ProgramFiles/Vendor/Sub Dir", .mode = 0777},
        {.path = "WindowsProgramData/a/./../b/", .userWritable = false, .directory = "ProgramData/b", .mode = 0755},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path.toStdString());
        // The directory is made first with mode 0700 to show that install replaces the whole mode
        // rather than adding bits. After removal, a second install checks that a newly made
        // directory gets the same mode.
        const QString directory = root.filePath(each.directory);
        QDir().mkpath(directory);
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(installSpecialDirectory({each.path, each.userWritable, false}), (ActionResult{true, false}));
        EXPECT_TRUE(QFileInfo(directory).isDir());
        EXPECT_EQ(modeOf(directory), each.mode);
        QDir(directory).removeRecursively();
        EXPECT_EQ(installSpecialDirectory({each.path, each.userWritable, false}), (ActionResult{true, false}));
        EXPECT_EQ(modeOf(directory), each.mode);
    }
    EXPECT_FALSE(QFileInfo::exists(root.filePath("ProgramData/a")));
}

TEST_F(SpecialDirectoryActions, UninstallRemovesTheDirectoryWhenTheActionSays)
{
    const QString directory = root.filePath("ProgramData/Vendor/Data");
    for (const bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade);
        // Installed with the third field set. A nested log file is then added, so a removal must
        // be recursive.
        EXPECT_EQ(installSpecialDirectory({"WindowsProgramData/Vendor/Data", true, true}), (ActionResult{true, false}));
        QDir().mkpath(directory + "/logs");
        QFile(directory + "/logs/today.log").open(QIODevice::WriteOnly);

        const MessageCapture messages;
        // With the third field false, uninstall keeps the directory and its contents, whether or
        // not it is an upgrade.
        EXPECT_EQ(uninstallSpecialDirectory({"WindowsProgramData/Vendor/Data", true, false}, upgrade),
                  (ActionResult{true, false}));
        EXPECT_TRUE(QFile::exists(directory + "/logs/today.log"));
        EXPECT_TRUE(messages.contains(QtDebugMsg, "Keeping the directory untouched."));

        EXPECT_EQ(uninstallSpecialDirectory({"WindowsProgramData/Vendor/Data", true, true}, upgrade),
                  (ActionResult{true, false}));
        // Only Data goes; its parent Vendor stays.
        EXPECT_FALSE(QFileInfo::exists(directory));
        EXPECT_TRUE(QFileInfo(root.filePath("ProgramData/Vendor")).isDir());
        // Already gone is removed as well.
        EXPECT_EQ(uninstallSpecialDirectory({"WindowsProgramData/Vendor/Data", true, true}, upgrade),
                  (ActionResult{true, false}));
    }
}

// A path that does not parse fails the action, and nothing at or above the
// known folder is created, given rights or removed.
TEST_F(SpecialDirectoryActions, APathThatDoesNotParseChangesNothing)
{
    // The known-folder prefix is case-sensitive. Rejected paths have no sub-path, only . or ..,
    // climb out, start at a root or drive, or append the outer path.
    const QStringList invalid{
        "windowsprogramdata/Vendor",
        "WindowsProgramData",
        "WindowsProgramData/",
        "Windows/Vendor",
        "",
        "WindowsProgramData/.",
        "WindowsProgramData/./",
        "WindowsProgramData/..",
        "WindowsProgramData/../Outside",
        "WindowsProgramData/../../Outside",
        "WindowsProgramData/Vendor/../..",
        "WindowsProgramData/Vendor\\..\\..\\Outside",
        "WindowsProgramData//absolute",
        "WindowsProgramData/\\absolute",
        "WindowsProgramData/C:\\Outside",
        "WindowsProgramFiles/" + root.outerPath(),
    };
    QDir().mkpath(root.filePath("ProgramData/Vendor"));
    QDir().mkpath(root.filePath("ProgramFiles"));
    QDir().mkpath(root.filePath("Outside"));
    QDir().mkpath(root.outerPath() + "/Outside");
    // ProgramData is put at 0700, a mode no install sets, so any rights given to it would change
    // it.
    QFile::setPermissions(root.filePath("ProgramData"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const support::Snapshot before = root.tree();

    for (const QString& path : invalid) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(win::validateSpecialDirectoryPath(path));
        for (const bool userWritable : {false, true}) {
            const MessageCapture messages;
            EXPECT_EQ(installSpecialDirectory({path, userWritable, true}), (ActionResult{false, false}));
            EXPECT_EQ(uninstallSpecialDirectory({path, userWritable, true}, false), (ActionResult{false, false}));
            // The log writes the path quoted, a backslash doubled.
            const QString warning = "Special directory path is invalid: \"" + QString(path).replace("\\", "\\\\") + "\"";
            // One warning from install and one from uninstall; the quoting doubles each backslash,
            // so a\b is logged as "a\\b".
            EXPECT_EQ(messages.texts(QtWarningMsg), (QStringList{warning, warning}));
        }
        EXPECT_FALSE(win::createSpecialDirectory(path, true));
        EXPECT_FALSE(win::removeSpecialDirectory(path));
        EXPECT_EQ(support::differences(before, root.tree()), QStringList{});
    }
}

TEST_F(SpecialDirectoryActions, ResolvingSaysWhyAPathDoesNotParse)
{
    const struct {
        QString path;
        std::optional<win::SpecialDirectoryPathError> error;
        QString warning;
    } cases[] = {
        {.path = "WindowsProgramData/Vendor/Data", .error = std::nullopt, .warning = ""},
        {.path = "Windows/Vendor", .error = win::SpecialDirectoryPathError::UnknownDirectory,
         .warning = "Failed to get sys dir for: \"Windows/Vendor\" \"Windows\""},
        {.path = "WindowsProgramFiles/", .error = win::SpecialDirectoryPathError::EmptySubPath,
         .warning = "Empty dir subpath: \"WindowsProgramFiles/\""},
        {.path = "WindowsProgramFiles/x/../..", .error = win::SpecialDirectoryPathError::SubPathOutside,
         .warning = "Dir subpath leaves its folder: \"WindowsProgramFiles/x/../..\""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path.toStdString());
        // Parsed before the capture starts, so the expected list holds only what resolving logs:
        // its specific reason, then the generic parse failure.
        const auto parsed = win::parseSpecialDirectoryPath(each.path);
        const MessageCapture messages;
        const std::optional<QString> resolved = win::resolveSpecialDirectoryPath(each.path);
        if (!each.error) {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->directory, util::SystemDirectory::ProgramData);
            EXPECT_EQ(parsed->subPath, "Vendor/Data");
            EXPECT_EQ(resolved, root.filePath("ProgramData/Vendor/Data"));
            continue;
        }
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), *each.error);
        EXPECT_EQ(resolved, std::nullopt);
        EXPECT_EQ(messages.texts(QtWarningMsg), (QStringList{each.warning, "Failed to parse special dir path."}));
    }
}

// A link put where the directory or a folder above it goes (by whoever may
// write there) never carries the rights or the removal out of the known
// folder, nor gives rights to what it points to.
TEST_F(SpecialDirectoryActions, ALinkOnTheWayIsNeverFollowedOutOrGivenRights)
{
    const QString outside = root.outerPath() + "/Target";
    const QString inside = root.filePath("ProgramData/Other");
    // Each use rebuilds ProgramData and the outside target from scratch. Both targets get mode
    // 0700, so rights given through a link would show there.
    const auto plant = [&](const QString& link, const QString& target) {
        QDir(root.filePath("ProgramData")).removeRecursively();
        QDir(outside).removeRecursively();
        QDir().mkpath(outside);
        QDir().mkpath(inside);
        QFile(outside + "/keep.txt").open(QIODevice::WriteOnly);
        QFile::setPermissions(outside, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(inside, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(QFileInfo(root.filePath(link)).path());
        ASSERT_TRUE(QFile::link(target, root.filePath(link)));
    };
    const struct {
        const char* name;
        QString link;
        QString target;
        // An install through any planted link fails. At uninstall a link standing as the directory
        // itself is removed alone, while a link above it makes the uninstall fail and stays.
        bool removed; // the link alone goes at uninstall
    } cases[] = {
        {.name = "a folder above, out", .link = "ProgramData/Vendor", .target = outside, .removed = false},
        {.name = "the directory, out", .link = "ProgramData/Vendor/Data", .target = outside, .removed = true},
        {.name = "the directory, inside", .link = "ProgramData/Vendor/Data", .target = inside, .removed = true},
        // Walked down without following any link: another directory of the
        // known folder is no more to be reached through one than the outside.
        {.name = "a folder above, inside", .link = "ProgramData/Vendor", .target = inside, .removed = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        for (const bool userWritable : {false, true}) {
            plant(each.link, each.target);
            EXPECT_EQ(installSpecialDirectory({"WindowsProgramData/Vendor/Data", userWritable, true}),
                      (ActionResult{false, false}));
            // modeOf follows the link, so this checks the target kept 0700.
            EXPECT_EQ(modeOf(outside), 0700u);
            EXPECT_EQ(modeOf(inside), 0700u);
            // Install made nothing inside the outside target.
            EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
        }
        plant(each.link, each.target);
        EXPECT_EQ(uninstallSpecialDirectory({"WindowsProgramData/Vendor/Data", false, true}, false),
                  (ActionResult{each.removed, false}));
        EXPECT_EQ(QFileInfo(root.filePath(each.link)).isSymLink(), !each.removed);
        EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
        EXPECT_TRUE(QFileInfo(inside).isDir());
    }
}

TEST_F(SpecialDirectoryActions, AFileInTheWayFailsTheInstall)
{
    QDir().mkpath(root.filePath("ProgramData"));
    // A plain file named Vendor blocks the parent the directory needs.
    QFile file(root.filePath("ProgramData/Vendor"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const MessageCapture messages;
    EXPECT_EQ(installSpecialDirectory({"WindowsProgramData/Vendor/Data", false, false}), (ActionResult{false, false}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Failed to create special dir."));

    // So does a known folder that cannot be made.
    QFile::remove(root.filePath("ProgramData/Vendor"));
    QDir(root.filePath("ProgramData")).removeRecursively();
    // A file in place of the known folder itself makes resolving the path fail, which logs two
    // warnings.
    QFile blocker(root.filePath("ProgramData"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(installSpecialDirectory({"WindowsProgramData/Vendor", false, false}), (ActionResult{false, false}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Failed to get sys dir path."));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Failed to get special dir path."));
}

} // namespace
} // namespace zentor::act
