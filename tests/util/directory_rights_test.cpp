/*
 * Tests the directory rights helpers against real folders. They find the deepest existing
 * directory of a path, judge and explain whether a folder is restricted, copy the rights of the
 * ProgramFiles known folder onto a target, set modes on a subfolder and make symbolic links. Tests
 * that chown folders to root or to another user skip unless the process runs as root.
 * ScopedSystemRoot gives the root below which ProgramFiles is looked up, and MessageCapture
 * collects the log lines each helper writes. modeOf reads a folder's mode back through the winsim
 * layer, so results are checked the way the code under test sees them.
 */
#include "message_capture.h"
#include "qt_printers.h"
#include "restricted_folders.h"
#include "scoped_environment.h"
#include "util/directory_rights.h"
#include "winsim/directory_access.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentor::util;

namespace {

// Calls value() on the read result, so a failed read throws std::bad_optional_access and fails the
// test instead of yielding a mode.
unsigned modeOf(const QString& path)
{
    return zentor::winsim::readDirectoryAccess(path).value().mode;
}

} // namespace

TEST(NearestExistingDirectory, WalksDownAsFarAsDirectoriesExist)
{
    QTemporaryDir folder;
    QDir root(folder.path());
    ASSERT_TRUE(root.mkpath("a/b"));
    // Opening for writing creates an empty plain file. This gives the "a/file/x" case a path part
    // that exists but is not a directory.
    QFile file(root.filePath("a/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    const struct {
        QString path;
        QString nearest;
    } cases[] = {
        {.path = root.filePath("a/b"), .nearest = root.filePath("a/b")},
        {.path = root.filePath("a/b/c/d"), .nearest = root.filePath("a/b")},
        {.path = root.filePath("missing/b"), .nearest = root.path()},
        {.path = root.filePath("a/file/x"), .nearest = root.filePath("a")},
        {.path = root.filePath("a//b/"), .nearest = root.filePath("a/b")},
        {.path = "/", .nearest = "/"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(nearestExistingDirectory(test.path).value_or("<none>"), test.nearest) << test.path.toStdString();
}

TEST(IsDirectoryRestricted, JudgesTheDeepestExistingAncestor)
{
    RestrictedFolders folders;
    MessageCapture capture;
    // The folder does not exist, so it is judged by the open folder above it. The debug line shows
    // the path mapped to that ancestor.
    const QString missingBelowOpen = folders.openPath() + "/not/yet";
    EXPECT_EQ(isDirectoryRestricted(missingBelowOpen), false);
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Checking for restricted: \"" + missingBelowOpen + "\" -> \""
                                                 + folders.openPath() + "\""));

    // A missing path below the restricted folder takes that folder's verdict, the same as the
    // folder itself.
    EXPECT_EQ(isDirectoryRestricted(folders.restrictedPath() + "/not/yet"), true);
    EXPECT_EQ(isDirectoryRestricted(folders.restrictedPath()), true);
}

// Each way a folder lets others than root write, told; a missing folder by
// the one it would be made in, with what the user can do about it.
TEST(UnrestrictedCause, TellsWhoElseMayWriteWhereTheFolderIsOrWouldBeMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can own a restricted directory";
    QTemporaryDir scratch;
    // Makes each folder, gives it an owner, group and mode, and returns its path. EXPECT is used
    // rather than ASSERT because gtest's ASSERT macros only work in functions returning void, and
    // this lambda returns a QString.
    const auto folder = [&](const QString& name, mode_t mode, uid_t owner = 0, gid_t group = 0) {
        const QString path = scratch.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, group), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    // Root-owned with mode 0755, so no cause is expected. The other four each differ in one way:
    // 01777 lets everyone write despite the sticky bit, 01775 lets group 100 write, 0575 leaves
    // the owner without a write bit, and the last is owned by user 65534.
    const QString restricted = folder("restricted", 0755);
    const QString shared = folder("shared", 01777);
    const QString users = folder("users", 01775, 0, 100);
    const QString rootsGroup = folder("roots-group", 0575);
    const QString theirs = folder("theirs", 0755, 65534, 65534);
    const struct {
        QString path;
        std::optional<QString> cause;
    } cases[] = {
        {.path = restricted, .cause = std::nullopt},
        {.path = restricted + "/new/deeper", .cause = std::nullopt},
        {.path = shared, .cause = "\"" + shared + "\" can be written by other users"},
        {.path = users, .cause = "\"" + users + "\" can be written by the users of group 100"},
        {.path = rootsGroup, .cause = "\"" + rootsGroup + "\" does not let root, its owner, write"},
        {.path = theirs, .cause = "\"" + theirs + "\" belongs to user 65534"},
        {.path = shared + "/new/deeper",
         .cause = "\"" + shared + "/new/deeper\" does not exist and \"" + shared
                  + "\", where it would be made, can be written by other users; make it first, or choose a folder "
                    "only you may write"},
    };
    // For shared + "/new/deeper" the cause names the missing path, then the cause of shared, where
    // it would be made, then advice to the user.
    for (const auto& test : cases)
        EXPECT_EQ(unrestrictedCause(test.path), test.cause) << test.path.toStdString();
}

TEST(RestrictDirectoryAccess, LeavesARestrictedDirectoryAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can own a restricted directory";
    ScopedSystemRoot root;
    QTemporaryDir folder;
    // 0x7700 is ReadOwner|WriteOwner|ExeOwner|ReadUser|WriteUser|ExeUser, which is mode 0700 on
    // disk. Since the test runs as root, the folder is root-owned and already restricted.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7700)));

    EXPECT_TRUE(restrictDirectoryAccess(folder.path()));
    EXPECT_EQ(modeOf(folder.path()), 0700u);
    // The helper succeeds, the mode is unchanged, and no ProgramFiles folder has been made under
    // the system root.
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/ProgramFiles"));
}

TEST(RestrictDirectoryAccess, GivesTheRightsOfProgramFiles)
{
    ScopedSystemRoot root;
    RestrictedFolders folders;
    ASSERT_TRUE(QDir(root.path()).mkdir("ProgramFiles"));
    // 0x5555 grants read and execute to owner, user, group and others, which is mode 0555.
    ASSERT_TRUE(QFile::setPermissions(root.path() + "/ProgramFiles", QFileDevice::Permissions(0x5555)));

    EXPECT_TRUE(restrictDirectoryAccess(folders.openPath()));
    const auto programFiles = zentor::winsim::readDirectoryAccess(root.path() + "/ProgramFiles").value();
    const auto restricted = zentor::winsim::readDirectoryAccess(folders.openPath()).value();
    // The target takes the owner and group of ProgramFiles, so it is compared with what was read
    // back from it, not with fixed ids.
    EXPECT_EQ(restricted.owner, programFiles.owner);
    EXPECT_EQ(restricted.group, programFiles.group);
    EXPECT_EQ(restricted.mode, 0555u);
}

TEST(RestrictDirectoryAccess, FailsWithoutProgramFilesOrTarget)
{
    ScopedSystemRoot root;
    RestrictedFolders folders;
    {
        MessageCapture capture;
        // A missing target fails, and the security call's error code is logged as a warning.
        EXPECT_FALSE(restrictDirectoryAccess(folders.openPath() + "/missing"));
        EXPECT_TRUE(capture.contains(QtWarningMsg, "SetNamedSecurityInfo error occurred. Code: "));
    }
    // ProgramFiles is a directory at this point, as the asserted rmdir shows. A plain file opened
    // in its place makes the known-folder lookup fail.
    ASSERT_TRUE(QDir(root.path()).rmdir("ProgramFiles"));
    QFile blocker(root.path() + "/ProgramFiles");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    {
        MessageCapture capture;
        EXPECT_FALSE(restrictDirectoryAccess(folders.openPath()));
        EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to retrieve SysDirPath:"));
        // After the failed lookup the open folder still has mode 0777.
        EXPECT_EQ(modeOf(folders.openPath()), 0777u);
    }
}

TEST(SetSpecialDirectoryRights, SetsTheModeOrReportsTheFailure)
{
    ScopedElevation ordinary(false);
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("Vendor/Data"));
    // With true the subfolder gets 0777 and with false 0755. A missing subfolder makes the call
    // return false and log the warning.
    EXPECT_TRUE(setSpecialDirectoryRights(folder.path(), "Vendor/Data", true));
    EXPECT_EQ(modeOf(folder.filePath("Vendor/Data")), 0777u);
    EXPECT_TRUE(setSpecialDirectoryRights(folder.path(), "Vendor/Data", false));
    EXPECT_EQ(modeOf(folder.filePath("Vendor/Data")), 0755u);

    MessageCapture capture;
    EXPECT_FALSE(setSpecialDirectoryRights(folder.path(), "missing", false));
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to set security info. Error code: "));
}

TEST(CreateSymbolicLink, ReportsALinkPathThatIsTaken)
{
    QTemporaryDir folder;
    // The relative target is resolved against the link's own folder, so the link points to
    // folder/target even though that file does not exist.
    EXPECT_TRUE(createSymbolicLink("target", folder.filePath("link")));
    EXPECT_EQ(QFileInfo(folder.filePath("link")).symLinkTarget(), folder.filePath("target"));

    MessageCapture capture;
    // A second link on a path already taken fails, and the warning names that link path.
    EXPECT_FALSE(createSymbolicLink("other", folder.filePath("link")));
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to create symbolic link \"" + folder.filePath("link") + "\" :"));
}
