#include "step/file_mover.h"

#include "message_capture.h"
#include "platform/symbolic_link.h"
#include "qt_printers.h"
#include "step_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace zentor {
namespace {

using test::readFile;
using test::writeFile;

class FileMoverTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return QDir(folder.path()).absoluteFilePath(relative); }
    Place place(const QString& relative) const { return Place{folder.path(), relative}; }

    QTemporaryDir folder;
    MessageCapture capture;
};

TEST_F(FileMoverTest, MovesIntoNewFoldersAndBackOldestFirst)
{
    writeFile(path("src/a"), "A");
    writeFile(path("src/b"), "B");
    FileMover mover;
    ASSERT_TRUE(mover.move(place("src/a"), place("dst/x/y/a"), false));
    ASSERT_TRUE(mover.move(place("src/b"), place("dst/b"), false));
    EXPECT_EQ(readFile(path("dst/x/y/a")), "A");
    EXPECT_FALSE(QFile::exists(path("src/a")));

    ASSERT_TRUE(mover.rollback());
    EXPECT_EQ(readFile(path("src/a")), "A");
    EXPECT_EQ(readFile(path("src/b")), "B");
    // Folders made for the moves stay, empty.
    EXPECT_TRUE(QDir(path("dst/x/y")).exists());
    EXPECT_TRUE(QDir(path("dst/x/y")).isEmpty());
    const QStringList rolledBack = capture.texts(QtDebugMsg).filter("Rolling back from");
    ASSERT_EQ(rolledBack.size(), 2);
    EXPECT_TRUE(rolledBack[0].contains("dst/x/y/a"));
}

TEST_F(FileMoverTest, WhatStandsAtTheTargetBlocksTheMoveOrIsReplaced)
{
    const struct {
        const char* label;
        // Makes what stands at the target.
        void (*occupy)(const QString& target);
        bool replaceExisting;
        int failure; // the system's reason, 0 for a move made
    } cases[] = {
        {.label = "file", .occupy = [](const QString& t) { writeFile(t, "old"); }, .replaceExisting = false,
         .failure = EEXIST},
        {.label = "dangling link",
         .occupy = [](const QString& t) { ASSERT_TRUE(platform::createSymbolicLink("gone", t)); },
         .replaceExisting = false,
         .failure = EEXIST},
        {.label = "link to a file",
         .occupy =
             [](const QString& t) {
                 writeFile(t + ".real", "real");
                 ASSERT_TRUE(platform::createSymbolicLink(t + ".real", t));
             },
         .replaceExisting = false,
         .failure = EEXIST},
        {.label = "folder", .occupy = [](const QString& t) { ASSERT_TRUE(QDir().mkpath(t)); }, .replaceExisting = false,
         .failure = EEXIST},
        {.label = "file, replaced", .occupy = [](const QString& t) { writeFile(t, "old"); }, .replaceExisting = true,
         .failure = 0},
        {.label = "dangling link, replaced",
         .occupy = [](const QString& t) { ASSERT_TRUE(platform::createSymbolicLink("gone", t)); },
         .replaceExisting = true,
         .failure = 0},
        {.label = "link to a file, replaced",
         .occupy =
             [](const QString& t) {
                 writeFile(t + ".real", "real");
                 ASSERT_TRUE(platform::createSymbolicLink(t + ".real", t));
             },
         .replaceExisting = true,
         .failure = 0},
        {.label = "folder, not replaced", .occupy = [](const QString& t) { ASSERT_TRUE(QDir().mkpath(t)); },
         .replaceExisting = true, .failure = EISDIR},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString source = path(QString("case%1/new").arg(n));
        const QString target = path(QString("case%1/target").arg(n));
        const Place sourcePlace = place(QString("case%1/new").arg(n));
        const Place targetPlace = place(QString("case%1/target").arg(n++));
        writeFile(source, "new");
        c.occupy(target);
        FileMover mover;
        const MoveResult moved = mover.move(sourcePlace, targetPlace, c.replaceExisting);
        EXPECT_EQ(moved ? 0 : moved.error(), c.failure) << c.label;
        if (moved) {
            EXPECT_FALSE(QFileInfo(target).isSymLink()) << c.label;
            EXPECT_EQ(readFile(target), "new") << c.label;
        } else {
            EXPECT_EQ(readFile(source), "new") << c.label;
        }
        // Nothing is ever written through a link.
        if (QFile::exists(target + ".real")) {
            EXPECT_EQ(readFile(target + ".real"), "real") << c.label;
        }
    }
    EXPECT_TRUE(capture.contains(QtDebugMsg, "File already exists."));
}

TEST_F(FileMoverTest, ReplacedFileIsGoneForGoodAfterRollback)
{
    writeFile(path("new"), "new");
    writeFile(path("target"), "old");
    FileMover mover;
    ASSERT_TRUE(mover.move(place("new"), place("target"), true));
    ASSERT_TRUE(mover.rollback());
    EXPECT_EQ(readFile(path("new")), "new");
    EXPECT_FALSE(QFile::exists(path("target")));
}

TEST_F(FileMoverTest, ReplacedFileKeptAsideComesBackOnRollback)
{
    writeFile(path("new"), "new");
    writeFile(path("target"), "old");
    ASSERT_TRUE(platform::createSymbolicLink("elsewhere", path("link")));
    writeFile(path("newlink"), "new link");
    FileMover mover;
    ASSERT_TRUE(mover.moveKeepingReplaced(place("new"), place("target"), place("staged/target")));
    ASSERT_TRUE(mover.moveKeepingReplaced(place("newlink"), place("link"), place("staged/link")));
    EXPECT_EQ(readFile(path("target")), "new");
    EXPECT_EQ(readFile(path("staged/target")), "old");

    ASSERT_TRUE(mover.rollback());
    EXPECT_EQ(readFile(path("new")), "new");
    EXPECT_EQ(readFile(path("target")), "old");
    EXPECT_EQ(platform::readSymbolicLink(path("link")), "elsewhere");
    EXPECT_EQ(readFile(path("newlink")), "new link");
}

TEST_F(FileMoverTest, KeepingReplacedWithAFailedMovePutsTheOldFileBackAtOnce)
{
    writeFile(path("target"), "old");
    FileMover mover;
    EXPECT_FALSE(mover.moveKeepingReplaced(place("missing"), place("target"), place("staged/target")));
    EXPECT_EQ(readFile(path("target")), "old");
    EXPECT_TRUE(mover.rollback());
    EXPECT_EQ(readFile(path("target")), "old");
}

TEST_F(FileMoverTest, PartialRollbackStopsAtTheFirstBlockedSource)
{
    for (const char* name : {"a", "b", "c"})
        writeFile(path(QString("src/") + name), name);
    FileMover mover;
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(mover.move(place(QString("src/") + name), place(QString("dst/") + name), false));
    writeFile(path("src/b"), "intruder");

    EXPECT_FALSE(mover.rollback());
    EXPECT_EQ(readFile(path("src/a")), "a");
    EXPECT_EQ(readFile(path("src/b")), "intruder");
    EXPECT_EQ(readFile(path("dst/b")), "b");
    EXPECT_EQ(readFile(path("dst/c")), "c");
    EXPECT_TRUE(capture.contains(QtDebugMsg, "File already exists."));
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Rollback failed."));
}

TEST_F(FileMoverTest, SecondRollbackFailsAtItsFirstPair)
{
    writeFile(path("a"), "a");
    FileMover mover;
    ASSERT_TRUE(mover.move(place("a"), place("moved/a"), false));
    ASSERT_TRUE(mover.rollback());
    EXPECT_FALSE(mover.rollback());
    EXPECT_EQ(readFile(path("a")), "a");
}

TEST_F(FileMoverTest, EmptyRollbackSucceedsSilently)
{
    FileMover mover;
    const int before = int(capture.texts().size());
    EXPECT_TRUE(mover.rollback());
    EXPECT_EQ(int(capture.texts().size()), before);
}

TEST_F(FileMoverTest, DanglingLinkMovesAsItselfAndBack)
{
    ASSERT_TRUE(QDir().mkpath(path("src")));
    ASSERT_TRUE(platform::createSymbolicLink("../nowhere", path("src/link")));
    FileMover mover;
    ASSERT_TRUE(mover.move(place("src/link"), place("dst/deeper/link"), false));
    EXPECT_EQ(platform::readSymbolicLink(path("dst/deeper/link")), "../nowhere");
    ASSERT_TRUE(mover.rollback());
    EXPECT_EQ(platform::readSymbolicLink(path("src/link")), "../nowhere");
}

TEST_F(FileMoverTest, MovedMoverCarriesTheRecordAndLeavesNothingBehind)
{
    writeFile(path("a"), "a");
    FileMover first;
    ASSERT_TRUE(first.move(place("a"), place("moved/a"), false));
    FileMover second = std::move(first);
    EXPECT_TRUE(first.rollback());
    EXPECT_FALSE(first.move(place("moved/a"), place("b"), false));
    EXPECT_TRUE(QFile::exists(path("moved/a")));
    ASSERT_TRUE(second.rollback());
    EXPECT_EQ(readFile(path("a")), "a");
}

// Each end of a move is reached from its root without following a link: one
// that stands on the way, put there after every check by whoever may write
// the folder, fails the move, and nothing lands or is taken elsewhere. The
// root's own path is the caller's and leads where its links lead.
TEST_F(FileMoverTest, ALinkOnTheWayOfEitherEndStopsTheMove)
{
    const struct {
        const char* label;
        const char* from;
        const char* to;
        bool replaceExisting;
    } cases[] = {
        {.label = "into a folder through a link", .from = "src/a", .to = "root/in/a", .replaceExisting = false},
        {.label = "replacing through a link", .from = "src/a", .to = "root/in/a", .replaceExisting = true},
        {.label = "below a link's folder", .from = "src/a", .to = "root/in/deeper/a", .replaceExisting = false},
        {.label = "out of a folder through a link", .from = "root/in/b", .to = "src/b", .replaceExisting = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir around;
        const auto at = [&around](const QString& relative) { return QDir(around.path()).absoluteFilePath(relative); };
        writeFile(at("src/a"), "a");
        writeFile(at("outside/a"), "outside a");
        writeFile(at("outside/b"), "outside b");
        ASSERT_TRUE(QDir().mkpath(at("outside/deeper")));
        ASSERT_TRUE(QDir().mkpath(at("root")));
        ASSERT_TRUE(platform::createSymbolicLink(at("outside"), at("root/in")));
        const QString from = QString(c.from).startsWith("root/") ? QString(c.from).mid(5) : QString(c.from);
        const QString to = QString(c.to).startsWith("root/") ? QString(c.to).mid(5) : QString(c.to);
        const auto placeOf = [&](const char* path, const QString& below) {
            return QString(path).startsWith("root/") ? Place{at("root"), below} : Place{around.path(), below};
        };

        FileMover mover;
        EXPECT_FALSE(mover.move(placeOf(c.from, from), placeOf(c.to, to), c.replaceExisting));
        EXPECT_EQ(readFile(at("src/a")), "a");
        EXPECT_EQ(readFile(at("outside/a")), "outside a");
        EXPECT_EQ(readFile(at("outside/b")), "outside b");
        EXPECT_FALSE(QFile::exists(at("outside/deeper/a")));
        EXPECT_FALSE(QFile::exists(at("src/b")));
    }
    EXPECT_TRUE(capture.contains(QtWarningMsg, "on the way:"));
}

TEST_F(FileMoverTest, ARootReachedThroughALinkIsTheCallers)
{
    writeFile(path("src/a"), "a");
    ASSERT_TRUE(QDir().mkpath(path("real")));
    ASSERT_TRUE(platform::createSymbolicLink(path("real"), path("root")));
    FileMover mover;
    ASSERT_TRUE(mover.move(place("src/a"), Place{path("root"), "made/a"}, false));
    EXPECT_EQ(readFile(path("real/made/a")), "a");
    ASSERT_TRUE(mover.rollback());
    EXPECT_EQ(readFile(path("src/a")), "a");
}

TEST_F(FileMoverTest, FakeBackendTouchesNothingAndTakesItsTime)
{
    writeFile(path("a"), "a");
    FileMover mover(FileMover::Fake);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(mover.move(place("a"), place("b"), false));
    ASSERT_TRUE(mover.rollback());
    EXPECT_GE(timer.elapsed(), 8 * 5);
    EXPECT_EQ(readFile(path("a")), "a");
    EXPECT_FALSE(QFile::exists(path("b")));
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Using backend Fake"));
    EXPECT_TRUE(capture.contains(QtDebugMsg, "\tto  "));
}

TEST(FileMoverDeathTest, RelativeTargetEndsTheProcess)
{
    QTemporaryDir folder;
    writeFile(folder.filePath("a"), "a");
    FileMover mover;
    EXPECT_DEATH(mover.move(Place{folder.path(), "a"}, Place{"relative", "a"}, false),
                 "Destination name is not absolute.");
}

} // namespace
} // namespace zentor
