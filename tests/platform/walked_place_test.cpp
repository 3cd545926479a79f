#include "platform/walked_place.h"

#include "platform/free_name_rename.h"
#include "platform/replacing_rename.h"
#include "platform/symbolic_link.h"
#include "child_report.h"
#include "file_contents.h"
#include "file_modes.h"
#include "other_user.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentor::platform;
using zentor::support::CreationMask;
using zentor::support::modeOf;
using zentor::support::otherUser;
using zentor::test::read;
using zentor::test::write;

namespace {

// "root/folder/entry" opened as a place; then "folder" is moved to "walked"
// and a link to "elsewhere" is put in its place, so that the place's path
// leads elsewhere from then on.
class PlaceWhosePathMovedOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(root.filePath("folder")));
        ASSERT_TRUE(QDir().mkpath(root.filePath("elsewhere")));
        std::expected<OpenPlace, WalkFailure> opened = openPlace({root.path(), "folder/entry"}, false);
        ASSERT_TRUE(opened);
        place = std::make_unique<OpenPlace>(std::move(*opened));
        ASSERT_TRUE(QDir(root.path()).rename("folder", "walked"));
        ASSERT_TRUE(createSymbolicLink("elsewhere", root.filePath("folder")));
    }

    // What the folder walked to holds, and the one the path leads to now.
    QStringList walked() const { return entries("walked"); }
    QStringList elsewhere() const { return entries("elsewhere"); }

    QStringList entries(const QString& folder) const
    {
        return QDir(root.filePath(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    std::unique_ptr<OpenPlace> place;
};

} // namespace

// Each is done through the folder opened, never through a path: no /proc
// is needed, and nothing lands or goes where the path leads by now.
TEST_F(PlaceWhosePathMovedOn, WhatIsDoneThroughThePlaceLandsInTheFolderWalkedTo)
{
    const struct {
        const char* label;
        // What stands at the entry first, and in the root as "source".
        const char* standing;
        const char* source;
        std::function<std::expected<void, int>(const EntryAt& entry, const EntryAt& source)> act;
        // What is at the entry in the folder walked to then: its content, or
        // "-> target" for a link.
        QByteArray result;
    } cases[] = {
        {.label = "a link made",
         .standing = nullptr,
         .source = nullptr,
         .act = [](const EntryAt& entry, const EntryAt&) { return createSymbolicLink("target", entry); },
         .result = "-> target"},
        {.label = "a link replacing a file",
         .standing = "old",
         .source = nullptr,
         .act = [](const EntryAt& entry, const EntryAt&) { return replaceSymbolicLink("target", entry); },
         .result = "-> target"},
        {.label = "a file moved to a free name",
         .standing = nullptr,
         .source = "new",
         .act = [](const EntryAt& entry, const EntryAt& source) { return renameToFreeName(source, entry); },
         .result = "new"},
        {.label = "a file moved over another",
         .standing = "old",
         .source = "new",
         .act = [](const EntryAt& entry, const EntryAt& source) { return renameReplacing(source, entry); },
         .result = "new"},
        {.label = "a link moved",
         .standing = nullptr,
         .source = "-> target",
         .act = [](const EntryAt& entry, const EntryAt& source) { return moveSymbolicLink(source, entry); },
         .result = "-> target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(root.filePath("walked/entry"));
        if (c.standing)
            write(root.filePath("walked/entry"), c.standing);
        const QString source = root.filePath("source");
        if (c.source && QByteArray(c.source).startsWith("-> "))
            ASSERT_TRUE(createSymbolicLink(QString(c.source).mid(3), source));
        else if (c.source)
            write(source, c.source);

        ASSERT_EQ(c.act(place->entry(), entryAtPath(source)), (std::expected<void, int>()));

        const QString landed = root.filePath("walked/entry");
        const std::expected<QString, int> target = readSymbolicLink(landed);
        EXPECT_EQ(target ? "-> " + target->toUtf8() : read(landed), c.result);
        EXPECT_EQ(walked(), QStringList{"entry"});
        EXPECT_EQ(elsewhere(), QStringList{});
        EXPECT_FALSE(QFileInfo(source).exists() || QFileInfo(source).isSymLink());
    }

    ASSERT_EQ(removeSymbolicLink(place->entry()), "target");
    EXPECT_EQ(walked(), QStringList{});
}

// Across volumes the copy is made beside the entry in the folder opened,
// under a name of the program's own, and takes the entry's name there.
TEST_F(PlaceWhosePathMovedOn, AFileCopiedFromAnotherVolumeLandsInTheFolderWalkedTo)
{
    QTemporaryDir memory(QStringLiteral("/dev/shm/zentor-test-XXXXXX"));
    if (!memory.isValid() || QStorageInfo(root.path()).device() == QStorageInfo(memory.path()).device())
        GTEST_SKIP() << "no second volume";
    write(memory.filePath("new"), "new");

    ASSERT_TRUE(moveToFreeName(entryAtPath(memory.filePath("new")), place->entry()));

    EXPECT_EQ(read(root.filePath("walked/entry")), "new");
    EXPECT_EQ(walked(), QStringList{"entry"});
    EXPECT_EQ(elsewhere(), QStringList{});
    EXPECT_FALSE(QFile::exists(memory.filePath("new")));
}

TEST(WalkedPlace, AnEmptyFolderIsRemovedOnlyWhereItsPathLeadsWithoutALink)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("a/empty")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("a/full/x")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("outside/empty")));
    ASSERT_TRUE(createSymbolicLink(root.filePath("outside"), root.filePath("link")));

    EXPECT_TRUE(removeEmptyFolder({root.path(), "a/empty"}));
    EXPECT_FALSE(removeEmptyFolder({root.path(), "a/full"}));
    EXPECT_FALSE(removeEmptyFolder({root.path(), "link/empty"}));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("a/empty")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("a/full/x")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("outside/empty")));
}

namespace {

FolderRights rightsAt(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return {.mode = status.st_mode & 07777, .owner = status.st_uid, .group = status.st_gid};
}

} // namespace

namespace zentor::platform {

void PrintTo(const FolderRights& rights, std::ostream* out)
{
    *out << std::oct << rights.mode << std::dec << " " << rights.owner << ":" << rights.group;
}

} // namespace zentor::platform

// Every folder a walk makes on its way, the root's own missing ones
// included, is made as the place asks from the moment it exists.
TEST(WalkedPlace, FoldersMadeOnTheWayHaveTheRightsThePlaceAsksFor)
{
    const CreationMask mask(022);
    const struct {
        const char* label;
        NewFolders newFolders;
        mode_t mode;
    } cases[] = {
        {.label = "as the umask allows", .newFolders = NewFolders::AsTheUmaskAllows, .mode = 0755},
        {.label = "owner-only", .newFolders = NewFolders::OwnerOnly, .mode = 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir base;
        ASSERT_TRUE(openPlace({base.filePath("made/root"), "a/b/entry", c.newFolders}, true));
        for (const char* folder : {"made", "made/root", "made/root/a", "made/root/a/b"})
            EXPECT_EQ(modeOf(base.filePath(folder)), c.mode) << folder;
        EXPECT_FALSE(QFileInfo::exists(base.filePath("made/root/a/b/entry")));
    }
}

// A walk to a place of the program's own takes the folders it finds on its
// way, the root included, only as owner-only folders of the run's user: one
// left open is closed before anything goes in, and one that another user
// put there first stops the walk before anything is made below it.
TEST(WalkedPlace, AnOwnerOnlyPlaceIsReachedOnlyThroughTheRunsOwnClosedFolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder takes root to make";
    const struct {
        const char* label;
        // Made before the walk, below the temporary folder, and given to
        // the other user where theirs.
        QStringList standing;
        QString theirs{};
        // What the walk stops at, where it stops.
        QString stopsAt{};
    } cases[] = {
        {.label = "open folders of the run's own", .standing = {"root", "root/a"}},
        {.label = "another user's folder on the way", .standing = {"root", "root/a"}, .theirs = "root/a",
         .stopsAt = "root/a"},
        {.label = "another user's root", .standing = {"root"}, .theirs = "root", .stopsAt = "root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CreationMask mask(022);
        QTemporaryDir base;
        for (const QString& folder : c.standing)
            ASSERT_TRUE(QDir().mkpath(base.filePath(folder)));
        if (!c.theirs.isEmpty()) {
            ASSERT_EQ(::chown(QFile::encodeName(base.filePath(c.theirs)).constData(), otherUser, otherUser), 0);
        }

        const std::expected<OpenPlace, WalkFailure> opened =
            openPlace({base.filePath("root"), "a/b/entry", NewFolders::OwnerOnly}, true);

        if (c.stopsAt.isEmpty()) {
            ASSERT_TRUE(opened) << opened.error().reason().toStdString();
            for (const char* folder : {"root", "root/a", "root/a/b"})
                EXPECT_EQ(modeOf(base.filePath(folder)), 0700u) << folder;
            continue;
        }
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().path, base.filePath(c.stopsAt));
        EXPECT_EQ(opened.error().code, EPERM);
        EXPECT_EQ(opened.error().reason(), "belongs to user 65534");
        EXPECT_EQ(modeOf(base.filePath(c.theirs)), 0755u);
        EXPECT_FALSE(QFileInfo::exists(base.filePath("root/a/b")));
    }
}

// Looked at from the root down without following a link: the walk ends
// where something else than a folder stands on the way.
TEST(WalkedPlace, FoldersOnTheWayAreToldWithTheirRightsAsFarAsTheyAreFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("a/b/c")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("elsewhere/d")));
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath("a")).constData(), 0751), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath("a/b")).constData(), 0700), 0);
    ASSERT_TRUE(createSymbolicLink("../elsewhere", root.filePath("a/link")));

    const QList<FolderOnTheWay> whole = foldersOnTheWay({root.path(), "a/b/c/entry"});
    ASSERT_EQ(whole.size(), 3);
    EXPECT_EQ(whole[0].subPath, "a");
    EXPECT_EQ(whole[0].rights, rightsAt(root.filePath("a")));
    EXPECT_EQ(whole[1].subPath, "a/b");
    EXPECT_EQ(whole[1].rights.mode, 0700u);
    EXPECT_EQ(whole[2].subPath, "a/b/c");

    const QList<FolderOnTheWay> throughALink = foldersOnTheWay({root.path(), "a/link/d/entry"});
    ASSERT_EQ(throughALink.size(), 1);
    EXPECT_EQ(throughALink[0].subPath, "a");
    EXPECT_TRUE(foldersOnTheWay({root.path(), "entry"}).isEmpty());
}

// The folders whose rights are known come back with them, owner included;
// a folder that stands keeps its own, and the missing ones whose rights are
// not known are made as the place says.
TEST(WalkedPlace, FoldersAreMadeAgainWithTheRightsTheyHad)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user takes root";
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("a")));
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath("a")).constData(), 0755), 0);
    const FolderRights theirs{.mode = 02750, .owner = otherUser, .group = otherUser};
    const FolderRights closed{.mode = 0700, .owner = 0, .group = 0};
    const QMap<QString, FolderRights> former{{"a", {.mode = 0700, .owner = 0, .group = 0}},
                                             {"a/b", theirs},
                                             {"a/b/c", closed}};
    const FormerRights rightsOf = [&](const QString& subPath) -> std::optional<FolderRights> {
        if (!former.contains(subPath))
            return std::nullopt;
        return former.value(subPath);
    };

    const CreationMask mask(022);
    ASSERT_TRUE(openPlace({root.path(), "a/b/c/d/e/entry", NewFolders::AsTheUmaskAllows, rightsOf}, true));

    EXPECT_EQ(modeOf(root.filePath("a")), 0755u);
    EXPECT_EQ(rightsAt(root.filePath("a/b")), theirs);
    EXPECT_EQ(rightsAt(root.filePath("a/b/c")), closed);
    EXPECT_EQ(rightsAt(root.filePath("a/b/c/d")), (FolderRights{.mode = 0755, .owner = 0, .group = 0}));
    // Nothing missing: nothing changes.
    ASSERT_TRUE(openPlace({root.path(), "a/b/entry", NewFolders::AsTheUmaskAllows, rightsOf}, true));
    EXPECT_EQ(rightsAt(root.filePath("a/b")), theirs);
}

// A folder that stands where one whose rights are known stood is entered
// only when it belongs to that folder's owner or to the run's user: one that
// someone else made there stops the walk before anything is made in it.
TEST(WalkedPlace, AFolderSomeoneElseMadeWhereOneStoodIsNotEntered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder takes root to make";
    const struct {
        const char* label;
        uid_t standing;
        uid_t former;
        bool entered;
    } cases[] = {
        {.label = "someone else's where root's stood", .standing = otherUser, .former = 0, .entered = false},
        {.label = "the former owner's", .standing = otherUser, .former = otherUser, .entered = true},
        {.label = "the run's own where someone else's stood", .standing = 0, .former = otherUser, .entered = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir root;
        ASSERT_TRUE(QDir().mkpath(root.filePath("a")));
        ASSERT_EQ(::chown(QFile::encodeName(root.filePath("a")).constData(), c.standing, c.standing), 0);
        const FormerRights rightsOf = [&](const QString& subPath) -> std::optional<FolderRights> {
            if (subPath != "a")
                return std::nullopt;
            return FolderRights{.mode = 0700, .owner = c.former, .group = c.former};
        };

        const std::expected<OpenPlace, WalkFailure> opened =
            openPlace({root.path(), "a/b/entry", NewFolders::AsTheUmaskAllows, rightsOf}, true);

        EXPECT_EQ(opened.has_value(), c.entered);
        EXPECT_EQ(QFileInfo::exists(root.filePath("a/b")), c.entered);
        if (!opened) {
            EXPECT_EQ(opened.error().path, root.filePath("a"));
            EXPECT_EQ(opened.error().code, EPERM);
            EXPECT_EQ(opened.error().reason(),
                      "belongs to user 65534, where the folder that stood there belonged to user 0");
        }
    }
}

// A run of a user other than root cannot give a folder to root's group: the
// folder stays the run's, and the group's rights go with the group.
TEST(WalkedPlace, AFolderThatCannotGetItsGroupBackGivesNoGroupAnyRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run of another user takes root to start";
    QTemporaryDir root;
    ASSERT_EQ(::chown(QFile::encodeName(root.path()).constData(), otherUser, otherUser), 0);
    const FormerRights rootsOwn = [](const QString&) -> std::optional<FolderRights> {
        return FolderRights{.mode = 02775, .owner = 0, .group = 0};
    };

    // The folders above the test's are closed to the other user: it works
    // from within.
    const QByteArray answer = zentor::support::reportOfChild([&] {
        if (::chdir(QFile::encodeName(root.path()).constData()) != 0 || !zentor::support::becomeOtherUser())
            return QByteArray("not the other user");
        return openPlace({".", "a/entry", NewFolders::AsTheUmaskAllows, rootsOwn}, true) ? QByteArray("made")
                                                                                          : QByteArray("failed");
    });

    ASSERT_EQ(answer, "made");
    EXPECT_EQ(rightsAt(root.filePath("a")), (FolderRights{.mode = 0705, .owner = otherUser, .group = otherUser}));
}
