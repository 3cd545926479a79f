#include "qt_printers.h"
#include "util/removed_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

Q_LOGGING_CATEGORY(testLog, "zentor.test.links", QtInfoMsg)

using zentor::util::RemovedLinks;
using zentor::util::removeSymbolicLink;

class RemovedLinksTest : public ::testing::Test {
protected:
    RemovedLinksTest() : root(folder.path())
    {
        root.mkpath("target/inside");
        QFile file(root.filePath("target/inside/data"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    QTemporaryDir folder;
    QDir root;
};

// Only a link goes, and never what it points to: its stored target comes
// back as written, relative or dangling.
TEST_F(RemovedLinksTest, RemovesOnlyLinksAndKeepsTheirTargetsAsWritten)
{
    ASSERT_TRUE(QFile::link("target", path("to-folder")));
    ASSERT_TRUE(QFile::link("missing/file", path("dangling")));
    ASSERT_TRUE(QDir(root).mkdir("plain-folder"));

    EXPECT_EQ(removeSymbolicLink(path("to-folder")), "target");
    EXPECT_EQ(removeSymbolicLink(path("dangling")), "missing/file");
    EXPECT_EQ(removeSymbolicLink(path("target/inside/data")), std::nullopt);
    EXPECT_EQ(removeSymbolicLink(path("plain-folder")), std::nullopt);
    EXPECT_EQ(removeSymbolicLink(path("nothing-here")), std::nullopt);

    EXPECT_FALSE(QFileInfo(path("to-folder")).isSymLink());
    EXPECT_FALSE(QFileInfo(path("dangling")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("target/inside/data")).isFile());
    EXPECT_TRUE(QFileInfo(path("plain-folder")).isDir());
}

// Put back where they were, their folder made again if it went; a place
// taken in between is reported and the rest still comes back.
TEST_F(RemovedLinksTest, RestoresWhatItRemoved)
{
    root.mkpath("links/deep");
    ASSERT_TRUE(QFile::link("../../target", path("links/deep/up")));
    ASSERT_TRUE(QFile::link("target/inside", path("taken")));
    RemovedLinks links(testLog());
    EXPECT_TRUE(links.remove(path("links/deep/up")));
    EXPECT_TRUE(links.remove(path("taken")));
    EXPECT_FALSE(links.remove(path("target")));
    ASSERT_TRUE(QDir(path("links")).removeRecursively());
    EXPECT_TRUE(links.restore());
    EXPECT_EQ(QFileInfo(path("links/deep/up")).symLinkTarget(), QFileInfo(path("target")).canonicalFilePath());

    ASSERT_TRUE(QFile::remove(path("links/deep/up")));
    ASSERT_TRUE(QFile::remove(path("taken")));
    ASSERT_TRUE(QDir(root).mkdir("taken"));
    EXPECT_FALSE(links.restore());
    EXPECT_TRUE(QFileInfo(path("links/deep/up")).isSymLink());
    EXPECT_FALSE(QFileInfo(path("taken")).isSymLink());
}

} // namespace
