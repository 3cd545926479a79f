/*
 * Tests for removeTree and removeTreeBelow. A tree goes whole or only its contents go, links are
 * removed as links and never followed, and a walk below a root never leaves it. Paths with a NUL
 * are refused, a folder swapped for a link during the walk is not followed, a tree deeper than the
 * descriptors left is still removed, and a lack of rights is reported with the first entry that
 * stayed. Surroundings builds a base folder holding "top" and an "outside" tree beside it. Each
 * case snapshots them before and after, so any change outside the removed tree shows as a
 * difference. Tests that change limits or users do so inside reportOfChild and report their
 * outcome as text.
 */
#include "child_report.h"
#include "other_user.h"
#include "platform/tree_removal.h"
#include "snapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zentor::platform;
using zentor::support::Snapshot;

namespace {

// Parent folders are made first. The ASSERT only leaves this helper, so a failed open shows as a
// test failure while the caller goes on.
void writeFile(const QString& path, const QByteArray& content = "content")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Links are made with ::symlink directly, so the setup does not depend on the platform code under
// test.
void makeLink(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

bool exists(const QString& path)
{
    // lstat does not follow a link, so a dangling link still counts as existing.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A folder beside the one removed, which no removal may touch.
struct Surroundings {
    // base is declared before top and outside, so it is built first and the two can be initialised
    // from its path.
    QTemporaryDir base;
    QString top = base.filePath("top");
    QString outside = base.filePath("outside");

    Surroundings()
    {
        // The files in outside are what a followed link would reach, so the snapshot sees any
        // removal there.
        for (int i = 0; i < 5; ++i)
            writeFile(outside + QStringLiteral("/file%1").arg(i));
        writeFile(outside + "/deeper/file");
        writeFile(base.filePath("outside.txt"));
    }
    Snapshot snapshot() const
    {
        // A folder swapped out of the tree may stay at the bait's place.
        return Snapshot().addTree("outside", outside).addTree("base", base.path(), {"top", "outside", "bait"});
    }
};

void buildTree(const QString& top)
{
    writeFile(top + "/a/b/file");
    writeFile(top + "/file");
    // A read-only file: unlinking depends on the folder's rights, so the removal must still take
    // it.
    QFile::setPermissions(top + "/file", QFile::ReadOwner);
    QDir().mkpath(top + "/empty");
}

} // namespace

TEST(TreeRemoval, RemovesLinksAsLinksAndNeverWhatTheyPointTo)
{
    const struct {
        const char* name;
        std::function<void(const Surroundings&)> build;
        RemovalScope scope;
        // topStays tells whether anything should stand at top afterwards, a folder or the link
        // that was refused.
        int failure; // 0: removed
        bool topStays;
    } cases[] = {
        {.name = "plain tree",
         .build = [](const Surroundings& s) { buildTree(s.top); },
         .scope = RemovalScope::Everything,
         .failure = 0,
         .topStays = false},
        {.name = "plain tree, contents only",
         .build = [](const Surroundings& s) { buildTree(s.top); },
         .scope = RemovalScope::ContentsOnly,
         .failure = 0,
         .topStays = true},
        {.name = "link at the top",
         .build = [](const Surroundings& s) { makeLink(s.outside, s.top); },
         .scope = RemovalScope::Everything,
         .failure = 0,
         .topStays = false},
        {.name = "link at the top, contents only",
         .build = [](const Surroundings& s) { makeLink(s.outside, s.top); },
         .scope = RemovalScope::ContentsOnly,
         .failure = ENOTDIR,
         .topStays = true},
        {.name = "links below",
         .build =
             [](const Surroundings& s) {
                 buildTree(s.top);
                 // The link sits in top/sub, so "../../outside" resolves to base/outside; makeLink
                 // creates sub on the way.
                 makeLink("../../outside", s.top + "/sub/relative");
                 makeLink(s.outside, s.top + "/a/b/absolute");
                 makeLink(s.outside + "/file0", s.top + "/to-a-file");
                 makeLink("missing", s.top + "/dangling");
             },
         .scope = RemovalScope::Everything,
         .failure = 0,
         .topStays = false},
        {.name = "links below, contents only",
         .build =
             [](const Surroundings& s) {
                 QDir().mkpath(s.top);
                 // This link is at top/relative, so "../outside" also resolves to base/outside.
                 makeLink("../outside", s.top + "/relative");
                 makeLink(s.outside + "/deeper", s.top + "/absolute");
             },
         .scope = RemovalScope::ContentsOnly,
         .failure = 0,
         .topStays = true},
        {.name = "nothing there",
         .build = [](const Surroundings&) {},
         .scope = RemovalScope::Everything,
         .failure = 0,
         .topStays = false},
        {.name = "a file, contents only",
         .build = [](const Surroundings& s) { writeFile(s.top); },
         .scope = RemovalScope::ContentsOnly,
         .failure = ENOTDIR,
         .topStays = true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh base folder, so no case sees another's leftovers.
        Surroundings surroundings;
        test.build(surroundings);
        const Snapshot before = surroundings.snapshot();

        const auto removed = removeTree(surroundings.top, test.scope);

        if (test.failure == 0) {
            EXPECT_TRUE(removed.has_value()) << removed.error().message().toStdString();
        } else {
            ASSERT_FALSE(removed.has_value());
            EXPECT_EQ(removed.error().code, test.failure);
            // A refused top is reported under its own path, with ENOTDIR for a link or a file
            // where contents-only removal needs a folder.
            EXPECT_EQ(removed.error().path, surroundings.top);
        }
        EXPECT_EQ(exists(surroundings.top), test.topStays);
        if (test.topStays && test.failure == 0) {
            // A successful contents-only removal must leave top itself as an empty folder.
            EXPECT_TRUE(QDir(surroundings.top).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        }
        // An unchanged outside proves that no link was followed, whether it stood at the top or
        // below.
        EXPECT_EQ(zentor::support::differences(before, surroundings.snapshot()), QStringList());
    }
}

// Below a root, the walk down never leaves it: a link on the way fails the
// removal whatever it points to.
TEST(TreeRemoval, BelowARootNoLinkOnTheWayIsFollowed)
{
    // The cases check that "x/./y" is accepted, that a climb out of the root is refused with
    // EINVAL, and that a missing path counts as removed. EmptyFolder removes a link standing in
    // the folder's place, while EmptyFolderOnly refuses it with ENOTDIR.
    const struct {
        const char* name;
        std::function<void(const Surroundings&)> build;
        QString subPath;
        RemovalScope scope;
        int failure; // 0: removed
        // The reported path is the root joined textually with this, e.g. top + "/x/../../outside",
        // not a normalised path.
        QString failedAt; // below the root
        // Everything left below the root after the call, relative and sorted; an empty list means
        // the root is empty.
        QStringList staying; // below the root
    } cases[] = {
        {.name = "a folder deep down",
         .build = [](const Surroundings& s) { buildTree(s.top + "/x/y"); writeFile(s.top + "/x/keep"); },
         .subPath = "x/./y",
         .scope = RemovalScope::Everything,
         .failure = 0,
         .failedAt = {},
         .staying = {"x", "x/keep"}},
        {.name = "the root's contents",
         .build = [](const Surroundings& s) { buildTree(s.top); makeLink(s.outside, s.top + "/link"); },
         .subPath = "",
         .scope = RemovalScope::ContentsOnly,
         .failure = 0,
         .failedAt = {},
         .staying = {}},
        {.name = "a link on the way out",
         .build = [](const Surroundings& s) { makeLink(s.outside, s.top + "/x"); },
         .subPath = "x/deeper",
         .scope = RemovalScope::Everything,
         .failure = ENOTDIR,
         .failedAt = "x",
         .staying = {"x"}},
        {.name = "a link on the way inside",
         .build = [](const Surroundings& s) { buildTree(s.top + "/real/y"); makeLink("real", s.top + "/x"); },
         .subPath = "x/y",
         .scope = RemovalScope::ContentsOnly,
         .failure = ENOTDIR,
         .failedAt = "x",
         .staying = {"real", "real/y", "real/y/a", "real/y/a/b", "real/y/a/b/file", "real/y/empty", "real/y/file", "x"}},
        {.name = "climbing out",
         .build = [](const Surroundings& s) { QDir().mkpath(s.top); },
         .subPath = "x/../../outside",
         .scope = RemovalScope::ContentsOnly,
         .failure = EINVAL,
         .failedAt = "x/../../outside",
         .staying = {}},
        {.name = "nothing on the way",
         .build = [](const Surroundings& s) { QDir().mkpath(s.top); },
         .subPath = "missing/deeper",
         .scope = RemovalScope::Everything,
         .failure = 0,
         .failedAt = {},
         .staying = {}},
        {.name = "an empty folder, alone",
         .build = [](const Surroundings& s) { QDir().mkpath(s.top + "/x/empty"); },
         .subPath = "x/empty",
         .scope = RemovalScope::EmptyFolder,
         .failure = 0,
         .failedAt = {},
         .staying = {"x"}},
        {.name = "a folder that is not empty, alone",
         .build = [](const Surroundings& s) { writeFile(s.top + "/x/file"); },
         .subPath = "x",
         .scope = RemovalScope::EmptyFolder,
         .failure = ENOTEMPTY,
         .failedAt = "x",
         .staying = {"x", "x/file"}},
        {.name = "a link in the folder's place, alone",
         .build = [](const Surroundings& s) { QDir().mkpath(s.top); makeLink(s.outside, s.top + "/x"); },
         .subPath = "x",
         .scope = RemovalScope::EmptyFolder,
         .failure = 0,
         .failedAt = {},
         .staying = {}},
        {.name = "a file in the folder's place, alone",
         .build = [](const Surroundings& s) { writeFile(s.top + "/x"); },
         .subPath = "x",
         .scope = RemovalScope::EmptyFolder,
         .failure = ENOTDIR,
         .failedAt = "x",
         .staying = {"x"}},
        {.name = "an empty folder, only",
         .build = [](const Surroundings& s) { QDir().mkpath(s.top + "/x/empty"); },
         .subPath = "x/empty",
         .scope = RemovalScope::EmptyFolderOnly,
         .failure = 0,
         .failedAt = {},
         .staying = {"x"}},
        {.name = "a folder that is not empty, only",
         .build = [](const Surroundings& s) { writeFile(s.top + "/x/file"); },
         .subPath = "x",
         .scope = RemovalScope::EmptyFolderOnly,
         .failure = ENOTEMPTY,
         .failedAt = "x",
         .staying = {"x", "x/file"}},
        {.name = "a link in the folder's place, only",
         .build = [](const Surroundings& s) { QDir().mkpath(s.top); makeLink(s.outside, s.top + "/x"); },
         .subPath = "x",
         .scope = RemovalScope::EmptyFolderOnly,
         .failure = ENOTDIR,
         .failedAt = "x",
         .staying = {"x"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Surroundings surroundings;
        test.build(surroundings);
        const Snapshot before = surroundings.snapshot();

        // The root is given apart from the path below it, so only the part below is walked with
        // the no-link rule.
        const auto removed = removeTreeBelow(surroundings.top, test.subPath, test.scope);

        if (test.failure == 0) {
            EXPECT_TRUE(removed.has_value()) << removed.error().message().toStdString();
        } else {
            ASSERT_FALSE(removed.has_value());
            EXPECT_EQ(removed.error().code, test.failure);
            EXPECT_EQ(removed.error().path, surroundings.top + "/" + test.failedAt);
        }
        QStringList staying;
        QDirIterator entries(surroundings.top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            staying.append(QDir(surroundings.top).relativeFilePath(entries.next()));
        staying.sort();
        EXPECT_EQ(staying, test.staying);
        EXPECT_EQ(zentor::support::differences(before, surroundings.snapshot()), QStringList());
    }
}

// A NUL would end the name that the system is given, where ".." + NUL would
// be judged a name and reach the system as "..": the removal is refused
// before anything is opened, whatever the scope, in the path below the root
// or in the root's own path.
TEST(TreeRemoval, ANulInThePathRemovesNothing)
{
    const QString nul(QChar(0));
    const struct {
        const char* name;
        // The root is a folder below top, so a ".." that reached the system would climb to files
        // that must stay.
        QString root; // below the tree's "top"
        QString subPath;
        RemovalScope scope;
    } cases[] = {
        {.name = ".. and a NUL", .root = "inst/tmp", .subPath = ".." + nul, .scope = RemovalScope::Everything},
        {.name = ".. and a NUL twice", .root = "inst/tmp", .subPath = ".." + nul + "/.." + nul,
         .scope = RemovalScope::Everything},
        {.name = ". and a NUL", .root = "inst/tmp", .subPath = "." + nul, .scope = RemovalScope::Everything},
        {.name = ". and a NUL, contents only", .root = "inst/tmp", .subPath = "." + nul,
         .scope = RemovalScope::ContentsOnly},
        {.name = ".. and a NUL, an empty folder", .root = "inst/tmp/empty", .subPath = ".." + nul,
         .scope = RemovalScope::EmptyFolder},
        {.name = ".. and a NUL, only an empty folder", .root = "inst/tmp/empty", .subPath = ".." + nul,
         .scope = RemovalScope::EmptyFolderOnly},
        {.name = "a NUL and a climb after it", .root = "inst/tmp", .subPath = "a" + nul + "/../..",
         .scope = RemovalScope::Everything},
        {.name = "in the root's path", .root = "inst/tmp/.." + nul, .subPath = "file",
         .scope = RemovalScope::Everything},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Surroundings surroundings;
        // These files sit at every level a cut ".." could reach: top, inst and inst/tmp. Removing
        // any of them would show in the snapshot.
        writeFile(surroundings.top + "/file");
        writeFile(surroundings.top + "/inst/file");
        writeFile(surroundings.top + "/inst/tmp/file");
        QDir().mkpath(surroundings.top + "/inst/tmp/empty");
        // The snapshot takes the whole base with nothing left out, because a refused call must
        // change nothing anywhere.
        const Snapshot before = Snapshot().addTree("base", surroundings.base.path());

        const auto removed = removeTreeBelow(surroundings.top + "/" + test.root, test.subPath, test.scope);

        ASSERT_FALSE(removed.has_value());
        EXPECT_EQ(removed.error().code, EINVAL);
        // The path in the error must carry no NUL, so a message built from it is not cut either.
        EXPECT_FALSE(removed.error().path.contains(QChar(0))) << removed.error().path.toStdString();
        EXPECT_EQ(zentor::support::differences(before, Snapshot().addTree("base", surroundings.base.path())),
                  QStringList());
    }
    Surroundings surroundings;
    writeFile(surroundings.top + "/inst/file");
    const Snapshot before = Snapshot().addTree("base", surroundings.base.path());
    // The same refusal holds for removeTree with its default scope, with the NUL in the root's own
    // path.
    EXPECT_FALSE(removeTree(surroundings.top + "/inst/.." + nul).has_value());
    EXPECT_FALSE(removeTree(surroundings.top + "/inst/.." + nul + "/inst").has_value());
    EXPECT_EQ(zentor::support::differences(before, Snapshot().addTree("base", surroundings.base.path())), QStringList());
}

// A local user who may write in the tree exchanges a folder of it and a link
// to somewhere else, over and over, while the walk runs.
TEST(TreeRemoval, ALinkSwappedInForAFolderDuringTheWalkIsRemovedNotFollowed)
{
    const struct {
        const char* name;
        const char* bait; // where the link waits, relative to the base folder
        // How many folders down the swapped folder and its neighbours lie:
        // deep below, the walk holds none of the folders above them open.
        int nested = 0;
    } cases[] = {
        {.name = "link inside the tree", .bait = "top/bait"},
        {.name = "link beside the tree", .bait = "bait"},
        {.name = "link beside the tree, for a folder deep in it", .bait = "bait", .nested = 60},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        int swaps = 0;
        // Twenty rounds per case give the swapper many chances to land an exchange in the middle
        // of a walk.
        for (int round = 0; round < 20; ++round) {
            Surroundings surroundings;
            // For the deep case the swapped folder lies 60 folders of "n" below top.
            const QString nest = surroundings.top + QString("/n").repeated(test.nested);
            // Four folders of 20 files and a victim folder of 100 files keep the walk busy long
            // enough for exchanges to happen during it.
            for (int folder = 0; folder < 4; ++folder) {
                for (int file = 0; file < 20; ++file)
                    writeFile(nest + QStringLiteral("/d%1/f%2").arg(folder).arg(file));
            }
            for (int file = 0; file < 100; ++file)
                writeFile(nest + QStringLiteral("/victim/f%1").arg(file));
            // The paths are encoded once, before the thread starts, so the swapping loop only
            // makes the system call.
            const QByteArray victim = QFile::encodeName(nest + "/victim");
            const QByteArray bait = QFile::encodeName(surroundings.base.filePath(test.bait));
            makeLink(surroundings.outside, QFile::decodeName(bait));
            const Snapshot before = surroundings.snapshot();

            std::atomic<bool> walking = true;
            std::atomic<int> exchanged = 0;
            std::thread swapper([&] {
                while (walking) {
                    // RENAME_EXCHANGE swaps the victim folder and the bait link in one step, so at
                    // any moment either name may hold either entry.
                    if (::renameat2(AT_FDCWD, victim.constData(), AT_FDCWD, bait.constData(), RENAME_EXCHANGE) == 0)
                        ++exchanged;
                }
            });
            const auto removed = removeTree(surroundings.top);
            // The swapper stops only once the removal has returned, so it keeps racing the whole
            // walk.
            walking = false;
            swapper.join();
            swaps += exchanged;

            EXPECT_TRUE(removed.has_value()) << removed.error().message().toStdString();
            EXPECT_FALSE(exists(surroundings.top));
            // Whatever the swapper left at the bait's place, nothing in outside may have gone,
            // which shows the link was never followed.
            EXPECT_EQ(zentor::support::differences(before, surroundings.snapshot()), QStringList());
        }
        // At least one exchange must have happened over the rounds, otherwise the race was never
        // exercised.
        EXPECT_GT(swaps, 0);
    }
}

// A payload nests a folder per name of its path: a tree deeper than the
// descriptors the process may still open goes whole all the same.
TEST(TreeRemoval, ATreeDeeperThanTheDescriptorsLeftGoesWhole)
{
    Surroundings surroundings;
    QString folder = surroundings.top;
    // The result is 300 nested "d" folders, with a file at depths 0, 50, …, 250, another at the
    // bottom, and a link to outside there.
    for (int depth = 0; depth < 300; ++depth) {
        folder += "/d";
        if (depth % 50 == 0)
            writeFile(folder + "/file");
    }
    writeFile(folder + "/file");
    makeLink(surroundings.outside, folder + "/link");
    writeFile(surroundings.top + "/beside/file");
    const Snapshot before = surroundings.snapshot();

    const QByteArray text = zentor::support::reportOfChild([&] {
        // Soft and hard limits of 24 descriptors stay far below the 300 levels, so the walk cannot
        // hold one open per level.
        const rlimit few{.rlim_cur = 24, .rlim_max = 24};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            return QByteArray("no limit");
        const auto removed = removeTree(surroundings.top);
        // On failure the error message becomes the reported text, so the assertion shows why the
        // removal stopped.
        return removed ? QByteArray("removed") : QFile::encodeName(removed.error().message());
    });

    EXPECT_EQ(text, "removed");
    EXPECT_FALSE(exists(surroundings.top));
    EXPECT_EQ(zentor::support::differences(before, surroundings.snapshot()), QStringList());
}

// Someone else's folder (or one without write rights) keeps its entries; the
// rest goes and the failure names the first entry that stayed. Root may
// remove anything, so a root run checks as the unprivileged user "nobody".
TEST(TreeRemoval, AFolderWithoutRightsStaysAndIsReported)
{
    using zentor::support::otherUser;
    QTemporaryDir base;
    const QString tree = base.filePath("tree");
    writeFile(tree + "/open/file");
    writeFile(tree + "/locked/file");
    writeFile(tree + "/file");
    // Running as root would let the removal succeed anyway, so the tree is handed to the other
    // user and the child switches to that user.
    const bool dropRights = ::geteuid() == 0;
    if (dropRights) {
        QDirIterator entries(base.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // lchown changes the entries themselves and does not follow links.
        ASSERT_EQ(::lchown(QFile::encodeName(base.path()).constData(), otherUser, otherUser), 0);
        while (entries.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(entries.next()).constData(), otherUser, otherUser), 0);
    }
    // Mode 0500 leaves the owner read and search rights but no write right, so nothing in locked
    // can be unlinked.
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/locked").constData(), 0500), 0);

    const QByteArray text = zentor::support::reportOfChild([&] {
        // Working from base lets the tree be named "tree", so the reported path is relative and
        // predictable.
        const bool ready = ::chdir(QFile::encodeName(base.path()).constData()) == 0
                           && (!dropRights || zentor::support::becomeOtherUser());
        if (!ready)
            return QByteArray("not ready");
        const auto removed = removeTree("tree");
        return removed ? QByteArray("removed")
                       : QByteArray::number(removed.error().code) + ' ' + QFile::encodeName(removed.error().path);
    });
    ::chmod(QFile::encodeName(tree + "/locked").constData(), 0700);

    // The failure is EACCES and names tree/locked/file, the first entry that stayed.
    EXPECT_EQ(text, QByteArray::number(EACCES) + " tree/locked/file");
    EXPECT_TRUE(exists(tree + "/locked/file"));
    // The rest of the tree went: the open folder and the top file are gone even though locked
    // failed.
    EXPECT_FALSE(exists(tree + "/open"));
    EXPECT_FALSE(exists(tree + "/file"));
}
