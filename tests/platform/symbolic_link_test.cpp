/*
 * Tests for the symbolic-link helpers: a link stores its target text exactly as given and reads it
 * back unresolved, a move carries the link itself and never replaces what stands at the target,
 * and a replacement takes the place of a file or a link but refuses a folder. Other tests cover
 * leftovers of replacements cut short, and a target or path with an embedded NUL. Each test works
 * in its own QTemporaryDir, so no state passes between tests. Failures come back as errno values
 * inside std::expected and are compared with std::unexpected.
 */
#include "platform/symbolic_link.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace zentor::platform;

// The three cases are a relative target, a dangling one that climbs out of the folder, and an
// absolute one. The stored text is read with std::filesystem::read_symlink rather than
// readSymbolicLink, so a fault in the reader cannot hide a fault in the writer.
TEST(SymbolicLink, StoresTheTargetAsGiven)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("target"));
    const struct {
        QString target;
        QString link;
    } cases[] = {
        {.target = "target", .link = folder.filePath("relative")},
        {.target = "../elsewhere/missing", .link = folder.filePath("dangling")},
        {.target = folder.filePath("target"), .link = folder.filePath("absolute")},
    };
    for (const auto& test : cases) {
        ASSERT_TRUE(createSymbolicLink(test.target, test.link).has_value()) << test.link.toStdString();
        EXPECT_EQ(QString::fromStdString(std::filesystem::read_symlink(test.link.toStdString()).string()),
                  test.target);
    }
}

TEST(SymbolicLink, FailsWhereTheLinkPathIsTaken)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken"));
    // A folder at the link path counts as taken: creation fails with EEXIST and the folder stays.
    const auto created = createSymbolicLink("anything", folder.filePath("taken"));
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), EEXIST);
}

TEST(SymbolicLink, ReadsTheStoredTargetBackUnresolved)
{
    QTemporaryDir folder;
    // At 303 characters this target checks that the reader returns the whole stored text, not a
    // cut prefix of it.
    const QString longTarget = QString("../") + QString(300, 'x');
    const QString cases[] = {"target", "../elsewhere/missing", longTarget, folder.filePath("absolute")};
    int n = 0;
    for (const QString& target : cases) {
        // The counter gives each case its own link, link0 to link3.
        const QString link = folder.filePath(QString("link%1").arg(n++));
        ASSERT_TRUE(createSymbolicLink(target, link).has_value());
        EXPECT_EQ(readSymbolicLink(link), target);
    }
}

TEST(SymbolicLink, ReadingSomethingElseThanALinkFails)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A plain file gives EINVAL, as readlink does for an entry that is no link, and a missing path
    // gives ENOENT.
    EXPECT_EQ(readSymbolicLink(file.fileName()), std::unexpected(EINVAL));
    EXPECT_EQ(readSymbolicLink(folder.filePath("missing")), std::unexpected(ENOENT));
}

TEST(SymbolicLink, MovesTheLinkItselfEvenWhenItDangles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(createSymbolicLink("missing/target", folder.filePath("link")).has_value());
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));

    ASSERT_TRUE(moveSymbolicLink(folder.filePath("link"), folder.filePath("sub/moved")).has_value());
    EXPECT_EQ(readSymbolicLink(folder.filePath("sub/moved")), "missing/target");
    // isSymLink looks at the entry itself, so a dangling link still left at the old name would
    // show here.
    EXPECT_FALSE(QFileInfo(folder.filePath("link")).isSymLink());
}

TEST(SymbolicLink, MovingALinkNeverReplacesWhatStandsAtTheTarget)
{
    QTemporaryDir folder;
    ASSERT_TRUE(createSymbolicLink("a", folder.filePath("link")).has_value());
    ASSERT_TRUE(createSymbolicLink("b", folder.filePath("taken")).has_value());
    QFile plain(folder.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));

    // With a link already at the target the move fails with EEXIST, and both links keep their own
    // targets.
    EXPECT_EQ(moveSymbolicLink(folder.filePath("link"), folder.filePath("taken")), std::unexpected(EEXIST));
    EXPECT_EQ(readSymbolicLink(folder.filePath("taken")), "b");
    EXPECT_EQ(readSymbolicLink(folder.filePath("link")), "a");
    // A plain file is refused with EINVAL, so moveSymbolicLink moves only links.
    EXPECT_EQ(moveSymbolicLink(folder.filePath("plain"), folder.filePath("x")), std::unexpected(EINVAL));
}

namespace {

// The names in the folder, hidden ones included, sorted.
QStringList namesIn(const QString& folder)
{
    // Hidden names are listed so that dot-prefixed temporary links left beside a place would show.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A file or a link gives way to the new link; a folder, or a place in a
// folder that is missing, is refused with what stood there left as it was,
// and nothing is left beside it either way.
TEST(SymbolicLink, ReplacesAFileOrALinkButNeverAFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(createSymbolicLink("old", folder.filePath("link")).has_value());
    QFile plain(folder.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The file is closed first so that it stands as a finished empty file when it is replaced.
    plain.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
    const struct {
        const char* place;
        // An empty expected means success, so the first three cases compare equal to {}.
        std::expected<void, int> result;
    } cases[] = {
        {.place = "link", .result = {}},
        {.place = "plain", .result = {}},
        {.place = "free", .result = {}},
        {.place = "folder", .result = std::unexpected(EISDIR)},
        {.place = "missing/link", .result = std::unexpected(ENOENT)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.place);
        EXPECT_EQ(replaceSymbolicLink("new", folder.filePath(each.place)), each.result);
        // Only the places that were replaced are read back; a refused place keeps what it had.
        if (each.result) {
            EXPECT_EQ(readSymbolicLink(folder.filePath(each.place)), "new");
        }
    }
    EXPECT_TRUE(QFileInfo(folder.filePath("folder")).isDir());
    // The listing holds exactly the five places minus the missing subfolder, so no temporary link
    // is left beside any of them.
    EXPECT_EQ(namesIn(folder.path()), (QStringList{"folder", "free", "link", "plain"}));
}

// Replaced over and over while another thread reads it, the link is always
// there, with one target or the other.
TEST(SymbolicLink, AReplacedLinkIsNeverMissing)
{
    QTemporaryDir folder;
    const QString link = folder.filePath("link");
    ASSERT_TRUE(createSymbolicLink("a", link).has_value());
    std::atomic<bool> done = false;
    // Rounds alternate the target: round 0 writes "b", round 1 writes "a", and so on for 2000
    // rounds.
    std::thread replacer([&] {
        for (int round = 0; round < 2000; ++round)
            replaceSymbolicLink(round % 2 ? "a" : "b", link);
        done = true;
    });
    int missing = 0;
    while (!done) {
        // Any failed read, or a target other than the two written, counts as a moment when the
        // link was missing.
        const std::expected<QString, int> target = readSymbolicLink(link);
        if (!target || (*target != "a" && *target != "b"))
            ++missing;
    }
    replacer.join();
    EXPECT_EQ(missing, 0);
}

// What a replacement cut short leaves is a link under a fresh name beside
// the place: only such links that store the target go.
TEST(SymbolicLink, RemovesOnlyWhatCutShortReplacementsOfTheTargetLeft)
{
    QTemporaryDir folder;
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkdir("sub"));
    // Four links store "new" and the XyZ789 one stores "other". The names vary the part after the
    // prefix (six characters or two), the leading dot, and the folder (root or sub).
    for (const QString name : {".zentor-link-AbC123", ".zentor-link-XyZ789", ".zentor-link-Ab", "zentor-link-AbC123",
                                "sub/.zentor-link-AbC123"})
        ASSERT_TRUE(createSymbolicLink(name.endsWith("XyZ789") ? "other" : "new", root.filePath(name)).has_value());
    QFile plain(root.filePath(".zentor-link-Plain1"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    // The place is "zentor" in the root. Of all these entries only ".zentor-link-AbC123" goes: it
    // is a link beside the place, has the six-character suffix, and stores "new". The one in sub
    // is not beside the place, and the plain file is no link.
    removeUnfinishedLinkReplacements(entryAtPath(root.filePath("zentor")), "new");
    EXPECT_EQ(namesIn(folder.path()), (QStringList{".zentor-link-Ab", ".zentor-link-Plain1", ".zentor-link-XyZ789",
                                                   "sub", "zentor-link-AbC123"}));
    EXPECT_EQ(namesIn(root.filePath("sub")), QStringList{".zentor-link-AbC123"});
}

// A target or a link path that a NUL would cut is no link of its text: none
// is made, and nothing stands in another's place.
TEST(SymbolicLink, NoneIsMadeOfATargetOrAPathThatANulWouldCut)
{
    QTemporaryDir folder;
    const QString cut = QString("../outside") + QChar(0) + "/inside";
    const QString linkCut = folder.filePath("link") + QChar(0) + ".old";
    EXPECT_EQ(createSymbolicLink(cut, folder.filePath("made")).error(), EINVAL);
    EXPECT_EQ(replaceSymbolicLink(cut, folder.filePath("replaced")).error(), EINVAL);
    EXPECT_EQ(createSymbolicLink("inside", linkCut).error(), EINVAL);
    EXPECT_EQ(replaceSymbolicLink("inside", linkCut).error(), EINVAL);
    // An empty listing shows that no call left a link under the name cut at the NUL, or any other
    // entry.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}
