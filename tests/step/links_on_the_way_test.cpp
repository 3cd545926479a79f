#include "step/links_on_the_way.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::step {
namespace {

// A link on the way is named by its path below the root and by its path on
// disk, the root's own spelling kept.
TEST(LinksOnTheWay, NamesTheLinkBelowTheRoot)
{
    QTemporaryDir base;
    const QDir root(base.filePath("root"));
    ASSERT_TRUE(QDir().mkpath(root.filePath("sub/deep")));
    ASSERT_TRUE(QFile::link("..", root.filePath("sub/up")));
    LinksOnTheWay links;

    const LinksOnTheWay::Answer throughUp = links.linkAbove(root, "sub/up/sub/up/zz.txt");
    ASSERT_TRUE(throughUp);
    ASSERT_TRUE(*throughUp);
    EXPECT_EQ((*throughUp)->subpath, QStringLiteral("sub/up"));
    EXPECT_EQ((*throughUp)->absolutePath, root.filePath("sub/up"));
    const LinksOnTheWay::Answer inFolders = links.linkAbove(root, "sub/deep/a.txt");
    ASSERT_TRUE(inFolders);
    EXPECT_FALSE(*inFolders);
    const LinksOnTheWay::Answer atTheRoot = links.linkAbove(root, "up.txt");
    ASSERT_TRUE(atTheRoot);
    EXPECT_FALSE(*atTheRoot);
}

TEST(LinksOnTheWay, SaysWhyAWayCannotBeWalked)
{
    QTemporaryDir base;
    QFile file(base.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const LinksOnTheWay::Answer aFile = LinksOnTheWay().linkAbove(QDir(base.filePath("file")), "a/b.txt");
    ASSERT_FALSE(aFile);
    EXPECT_TRUE(aFile.error().startsWith("\"" + base.filePath("file") + "\" cannot be looked at ("))
        << aFile.error().toStdString();
    // Nothing is below a root that is not there yet.
    const LinksOnTheWay::Answer missing = LinksOnTheWay().linkAbove(QDir(base.filePath("missing")), "a/b.txt");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

} // namespace
} // namespace zentor::step
