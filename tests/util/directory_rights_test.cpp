#include "message_capture.h"
#include "qt_printers.h"
#include "restricted_folders.h"
#include "scoped_environment.h"
#include "util/directory_rights.h"
#include "winsim/directory_access.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zentor::util;

namespace {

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
    const QString missingBelowOpen = folders.openPath() + "/not/yet";
    EXPECT_EQ(isDirectoryRestricted(missingBelowOpen), false);
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Checking for restricted: \"" + missingBelowOpen + "\" -> \""
                                                 + folders.openPath() + "\""));

    EXPECT_EQ(isDirectoryRestricted(folders.restrictedPath() + "/not/yet"), true);
    EXPECT_EQ(isDirectoryRestricted(folders.restrictedPath()), true);
}

TEST(RestrictDirectoryAccess, LeavesARestrictedDirectoryAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can own a restricted directory";
    ScopedSystemRoot root;
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7700)));

    EXPECT_TRUE(restrictDirectoryAccess(folder.path()));
    EXPECT_EQ(modeOf(folder.path()), 0700u);
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/ProgramFiles"));
}

TEST(RestrictDirectoryAccess, GivesTheRightsOfProgramFiles)
{
    ScopedSystemRoot root;
    RestrictedFolders folders;
    ASSERT_TRUE(QDir(root.path()).mkdir("ProgramFiles"));
    ASSERT_TRUE(QFile::setPermissions(root.path() + "/ProgramFiles", QFileDevice::Permissions(0x5555)));

    EXPECT_TRUE(restrictDirectoryAccess(folders.openPath()));
    const auto programFiles = zentor::winsim::readDirectoryAccess(root.path() + "/ProgramFiles").value();
    const auto restricted = zentor::winsim::readDirectoryAccess(folders.openPath()).value();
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
        EXPECT_FALSE(restrictDirectoryAccess(folders.openPath() + "/missing"));
        EXPECT_TRUE(capture.contains(QtWarningMsg, "SetNamedSecurityInfo error occurred. Code: "));
    }
    ASSERT_TRUE(QDir(root.path()).rmdir("ProgramFiles"));
    QFile blocker(root.path() + "/ProgramFiles");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    {
        MessageCapture capture;
        EXPECT_FALSE(restrictDirectoryAccess(folders.openPath()));
        EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to retrieve SysDirPath:"));
        EXPECT_EQ(modeOf(folders.openPath()), 0777u);
    }
}

TEST(SetSpecialDirectoryRights, SetsTheModeOrReportsTheFailure)
{
    ScopedElevation ordinary(false);
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("Vendor/Data"));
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
    EXPECT_TRUE(createSymbolicLink("target", folder.filePath("link")));
    EXPECT_EQ(QFileInfo(folder.filePath("link")).symLinkTarget(), folder.filePath("target"));

    MessageCapture capture;
    EXPECT_FALSE(createSymbolicLink("other", folder.filePath("link")));
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to create symbolic link \"" + folder.filePath("link") + "\" :"));
}
