/*
 * Tests of path functions that work on paths as the system resolves them. pathOnDisk follows links
 * part by part and keeps any missing rest as text; leadsInto and isSameOrBelow compare by whole
 * folder names; firstNonFolderOn finds what would block making folders along a path. Each test
 * builds folders and links in a temporary folder and checks a table of cases.
 */
#include "platform/path_on_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentor::platform;

namespace {

// The link text is stored as given, so a relative target is read from the link's own folder when
// it is followed.
void makeLink(const QString& target, const QString& link)
{
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

} // namespace

// Links chained across folders lead where the system takes them, not where
// the text of the path reads.
TEST(PathOnDisk, FollowsEveryLinkOnTheWayAsTheSystemDoes)
{
    QTemporaryDir base;
    // canonicalFilePath resolves any link in the temporary folder's own path. Expected values
    // built from root can then match pathOnDisk's results, which have every link followed.
    const QString root = QFileInfo(base.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath("tree/bin"));
    ASSERT_TRUE(QDir(root).mkpath("outside"));
    makeLink(".", root + "/tree/cur");
    // up passes through cur twice and then climbs. The climb starts from where the links lead,
    // tree, so up leads to outside.
    makeLink("cur/cur/../outside", root + "/tree/up");
    makeLink(root + "/outside", root + "/tree/absolute");
    makeLink("missing/deeper", root + "/tree/dangling");
    // A link to its own name: the last case expects pathOnDisk to give a path through it back as
    // written.
    makeLink("loop", root + "/tree/loop");
    const struct {
        const char* name;
        QString path;
        QString expected;
    } cases[] = {
        {.name = "plain folder", .path = root + "/tree/bin", .expected = root + "/tree/bin"},
        {.name = "not there yet", .path = root + "/tree/bin/new/file", .expected = root + "/tree/bin/new/file"},
        {.name = "a link to its own folder", .path = root + "/tree/cur/cur/bin", .expected = root + "/tree/bin"},
        {.name = "up through a link", .path = root + "/tree/cur/cur/../outside", .expected = root + "/outside"},
        {.name = "a chain of two packages' links", .path = root + "/tree/up/planted.txt", .expected = root + "/outside/planted.txt"},
        {.name = "an absolute link", .path = root + "/tree/absolute/x", .expected = root + "/outside/x"},
        {.name = "a dangling link", .path = root + "/tree/dangling/file", .expected = root + "/tree/missing/deeper/file"},
        {.name = "a text climb past what is missing", .path = root + "/tree/missing/../bin", .expected = root + "/tree/bin"},
        // Once made, the missing folder is left again by its "..".
        {.name = "a climb past what is missing to a link", .path = root + "/tree/missing/deeper/../../up/x",
         .expected = root + "/outside/x"},
        {.name = "links below what is missing are none yet", .path = root + "/tree/missing/cur/../x",
         .expected = root + "/tree/missing/x"},
        {.name = "a link that loops", .path = root + "/tree/loop/x", .expected = root + "/tree/loop/x"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(pathOnDisk(test.path), test.expected);
    }
    // leadsInto goes by where a path leads on disk. up/x lies in outside though its text starts
    // with tree, and cur leads to tree itself, which counts as inside.
    EXPECT_TRUE(leadsInto(root + "/tree/cur/bin/x", root + "/tree"));
    EXPECT_FALSE(leadsInto(root + "/tree/up/x", root + "/tree"));
    EXPECT_TRUE(leadsInto(root + "/tree/cur", root + "/tree"));
}

TEST(PathOnDisk, ComparesWholeFolderNames)
{
    EXPECT_TRUE(isSameOrBelow("/a/b", "/a/b"));
    EXPECT_TRUE(isSameOrBelow("/a/b/c", "/a/b"));
    // A shared prefix of text is not enough: bc is a different name from b. Every absolute path
    // counts as below the root.
    EXPECT_FALSE(isSameOrBelow("/a/bc", "/a/b"));
    EXPECT_FALSE(isSameOrBelow("/a", "/a/b"));
    EXPECT_TRUE(isSameOrBelow("/a", "/"));
}

// What stands in the way of a folder at the path: the first entry that is
// there and is no folder, whatever lies below it.
TEST(PathOnDisk, FindsTheFirstEntryOnTheWayThatIsNoFolder)
{
    QTemporaryDir base;
    const QString root = QFileInfo(base.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath("folder/inner"));
    QFile file(root + "/folder/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // dangling is a link whose target is missing, and the table expects it to be reported itself
    // as the first entry that is no folder.
    makeLink("missing", root + "/folder/dangling");
    const struct {
        const char* name;
        QString path;
        std::optional<QString> expected;
    } cases[] = {
        {.name = "a folder", .path = root + "/folder/inner", .expected = std::nullopt},
        {.name = "not there yet", .path = root + "/folder/inner/new/deeper", .expected = std::nullopt},
        {.name = "a file", .path = root + "/folder/file", .expected = root + "/folder/file"},
        {.name = "below a file", .path = root + "/folder/file/new/deeper", .expected = root + "/folder/file"},
        {.name = "a link that leads nowhere", .path = root + "/folder/dangling/new", .expected = root + "/folder/dangling"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(firstNonFolderOn(test.path), test.expected);
    }
}
