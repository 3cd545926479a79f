/*
 * Tests three walks below a root: stepsBelow turns a sub-path into steps, openFolderBelow opens
 * the folders along them, and firstLinkOnTheWay finds the first symbolic link among the folders on
 * the way. Each test builds a tree in a temporary folder with QDir and QFile::link, then runs a
 * table of cases. Failures come back with an errno code and the full path where the walk stopped.
 */
#include "platform/folder_walk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace zentor::platform;

// Down from the root one folder at a time, never through a link, whatever it
// points to: a walk that makes what is missing makes it only inside.
TEST(FolderWalk, MakesWhatIsMissingAndNeverFollowsALinkOnTheWay)
{
    QTemporaryDir base;
    const QString root = base.filePath("root");
    ASSERT_TRUE(QDir().mkpath(root + "/real"));
    ASSERT_TRUE(QDir().mkpath(base.filePath("outside")));
    // An absolute target, so this link leads out of root into a sibling folder.
    ASSERT_TRUE(QFile::link(base.filePath("outside"), root + "/out"));
    // A relative target, so this link resolves inside root, to root/real.
    ASSERT_TRUE(QFile::link("real", root + "/in"));
    QFile file(root + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const struct {
        const char* name;
        QString subPath;
        int failure; // 0: reached
        // Relative to root; the NUL case expects it written with the NUL shown as \x00.
        QString failedAt;
    } cases[] = {
        {.name = "folders to make", .subPath = "real/a/./b", .failure = 0, .failedAt = {}},
        {.name = "a link out on the way", .subPath = "out/a", .failure = ENOTDIR, .failedAt = "out"},
        {.name = "a link inside on the way", .subPath = "in/a", .failure = ENOTDIR, .failedAt = "in"},
        {.name = "a link at the end", .subPath = "out", .failure = ENOTDIR, .failedAt = "out"},
        {.name = "a file on the way", .subPath = "file/a", .failure = ENOTDIR, .failedAt = "file"},
        {.name = "climbing", .subPath = "real/../../outside", .failure = EINVAL, .failedAt = "real/../../outside"},
        // The system would take the NUL for the end of the name, and the name for "..".
        {.name = "a NUL after ..", .subPath = ".." + QString(QChar(0)) + "/outside", .failure = EINVAL,
         .failedAt = "..\\x00/outside"},
        // Its bytes would name "a?".
        {.name = "a lone surrogate", .subPath = QString("a") + QChar(0xd800), .failure = EINVAL,
         .failedAt = QString("a") + QChar(0xd800)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto steps = stepsBelow(root, test.subPath);
        // openFolderBelow runs only when stepsBelow accepted the sub-path; otherwise stepsBelow's
        // error is checked in its place, with the same code and path fields.
        const auto reached = steps ? openFolderBelow(root, *steps, true) : std::unexpected(steps.error());
        if (test.failure == 0) {
            EXPECT_TRUE(reached.has_value());
            // QFileInfo resolves the "." itself, so this checks that real/a/b exists.
            EXPECT_TRUE(QFileInfo(root + "/" + test.subPath).isDir());
            continue;
        }
        ASSERT_FALSE(reached.has_value());
        EXPECT_EQ(reached.error().code, test.failure);
        EXPECT_EQ(reached.error().path, root + "/" + test.failedAt);
    }
    // The lone surrogate case made nothing under the name its bytes would give.
    EXPECT_FALSE(QFileInfo::exists(root + "/a?"));
    // Neither the link out nor the climb through .. put anything in outside.
    EXPECT_EQ(QDir(base.filePath("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Only a was made under real, with b inside it; no other case added anything there.
    EXPECT_EQ(QDir(root + "/real").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a"});
}

// The first link among the folders on the way, whatever it points to, and
// only among them: a link at the end is the entry itself. The root's own
// path may hold one.
TEST(FolderWalk, FindsTheFirstLinkOnTheWayWithoutFollowingAny)
{
    QTemporaryDir base;
    ASSERT_TRUE(QDir().mkpath(base.filePath("real/root/sub/deep")));
    // root is itself a link into real/root, so every case below walks from a linked root.
    ASSERT_TRUE(QFile::link("real/root", base.filePath("root")));
    const QString root = base.filePath("root");
    // up points back to root, so sub/up/sub/up loops; an expected 2 shows the search stops at the
    // first link rather than following it.
    ASSERT_TRUE(QFile::link("..", root + "/sub/up"));
    ASSERT_TRUE(QFile::link("deep", root + "/sub/alias"));
    // dangling names nothing, yet it still counts as a link at the second step.
    ASSERT_TRUE(QFile::link("nowhere", root + "/sub/dangling"));
    QFile file(root + "/sub/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const struct {
        const char* name;
        QString subPath;
        std::optional<qsizetype> link;
    } cases[] = {
        {.name = "folders only", .subPath = "sub/deep/x.txt", .link = std::nullopt},
        {.name = "folders still to make", .subPath = "sub/deep/new/er/x.txt", .link = std::nullopt},
        {.name = "a link up", .subPath = "sub/up/sub/up/zz.txt", .link = 2},
        {.name = "a link inside", .subPath = "sub/alias/x.txt", .link = 2},
        {.name = "a dangling link", .subPath = "sub/dangling/x.txt", .link = 2},
        {.name = "a link at the end", .subPath = "sub/up", .link = std::nullopt},
        {.name = "a file on the way", .subPath = "sub/file/x.txt", .link = std::nullopt},
        {.name = "an entry of the root", .subPath = "x.txt", .link = std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // stepsBelow accepts every sub-path here; only what lies on disk differs between cases.
        const auto steps = stepsBelow(root, test.subPath);
        ASSERT_TRUE(steps);
        const auto found = firstLinkOnTheWay(root, *steps);
        ASSERT_TRUE(found) << found.error().path.toStdString();
        // link is the place of the first link among the steps, counted from one: 2 for
        // sub/alias/x.txt, where alias is the second step.
        EXPECT_EQ(*found, test.link);
    }
    // A missing root gives a value holding no link, not an error.
    EXPECT_EQ(firstLinkOnTheWay(base.filePath("missing"), {"a", "b"}), std::nullopt);
    EXPECT_EQ(firstLinkOnTheWay(root + "/sub/file", {"a", "b"}).error().code, ENOTDIR);
    // Steps passed directly, without stepsBelow, are still checked: a .. among them fails with
    // EINVAL.
    EXPECT_EQ(firstLinkOnTheWay(root, {"sub", "..", "x"}).error().code, EINVAL);
}
