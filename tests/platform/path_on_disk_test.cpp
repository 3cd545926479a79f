#include "platform/path_on_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentor::platform;

namespace {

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
    const QString root = QFileInfo(base.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath("tree/bin"));
    ASSERT_TRUE(QDir(root).mkpath("outside"));
    makeLink(".", root + "/tree/cur");
    makeLink("cur/cur/../outside", root + "/tree/up");
    makeLink(root + "/outside", root + "/tree/absolute");
    makeLink("missing/deeper", root + "/tree/dangling");
    makeLink("loop", root + "/tree/loop");
    const struct {
        const char* name;
        QString path;
        QString expected;
    } cases[] = {
        {"plain folder", root + "/tree/bin", root + "/tree/bin"},
        {"not there yet", root + "/tree/bin/new/file", root + "/tree/bin/new/file"},
        {"a link to its own folder", root + "/tree/cur/cur/bin", root + "/tree/bin"},
        {"up through a link", root + "/tree/cur/cur/../outside", root + "/outside"},
        {"a chain of two packages' links", root + "/tree/up/planted.txt", root + "/outside/planted.txt"},
        {"an absolute link", root + "/tree/absolute/x", root + "/outside/x"},
        {"a dangling link", root + "/tree/dangling/file", root + "/tree/missing/deeper/file"},
        {"a text climb past what is missing", root + "/tree/missing/../bin", root + "/tree/bin"},
        {"a link that loops", root + "/tree/loop/x", root + "/tree/loop/x"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(pathOnDisk(test.path), test.expected);
    }
    EXPECT_TRUE(leadsInto(root + "/tree/cur/bin/x", root + "/tree"));
    EXPECT_FALSE(leadsInto(root + "/tree/up/x", root + "/tree"));
    EXPECT_TRUE(leadsInto(root + "/tree/cur", root + "/tree"));
}

TEST(PathOnDisk, ComparesWholeFolderNames)
{
    EXPECT_TRUE(isSameOrBelow("/a/b", "/a/b"));
    EXPECT_TRUE(isSameOrBelow("/a/b/c", "/a/b"));
    EXPECT_FALSE(isSameOrBelow("/a/bc", "/a/b"));
    EXPECT_FALSE(isSameOrBelow("/a", "/a/b"));
    EXPECT_TRUE(isSameOrBelow("/a", "/"));
}
