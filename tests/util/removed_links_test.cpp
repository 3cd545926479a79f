#include "qt_printers.h"
#include "util/removed_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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

} // namespace
