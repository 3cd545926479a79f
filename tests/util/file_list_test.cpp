/*
 * Checks collectFiles on a real tree under a temporary folder. It walks into subdirectories and
 * hidden folders and lists hidden files. Symbolic links to a folder or a file are listed as
 * entries of their own without being followed, and a dangling link is left out. A missing
 * directory gives an empty list. Order is checked only for the root's own files, which come after
 * everything found below.
 */
#include "qt_printers.h"
#include "util/file_list.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zentor::util::collectFiles;

namespace {

// An ASSERT failure here ends only this helper, not the calling test.
void makeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(CollectFiles, ListsSubdirectoriesFirstLinksAsEntriesAndHiddenFilesToo)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    QDir root(folder.path());
    ASSERT_TRUE(root.mkpath("sub/deeper"));
    ASSERT_TRUE(root.mkpath(".hidden-dir"));
    makeFile(root.filePath("top.txt"));
    makeFile(root.filePath(".hidden-file"));
    makeFile(root.filePath("sub/inner.txt"));
    makeFile(root.filePath("sub/deeper/deep.txt"));
    makeFile(root.filePath(".hidden-dir/visible.txt"));
    makeFile(elsewhere.filePath("not-listed.txt"));
    // The file in elsewhere must not appear: the link to it is listed, not entered.
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.filePath("linked-dir")));
    ASSERT_TRUE(QFile::link(root.filePath("top.txt"), root.filePath("linked-file")));
    ASSERT_TRUE(QFile::link(root.filePath("nowhere"), root.filePath("dangling")));

    const QVector<QString> files = collectFiles(root);

    const QSet<QString> expected{
        root.filePath("sub/inner.txt"),        root.filePath("sub/deeper/deep.txt"),
        root.filePath(".hidden-dir/visible.txt"), root.filePath("linked-dir"),
        root.filePath("top.txt"),              root.filePath("linked-file"),
        root.filePath(".hidden-file"),
    };
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), expected);
    // Comparing the size as well as the set rules out duplicates.
    EXPECT_EQ(files.size(), expected.size());
    // The directory's own files come after everything from its subdirectories.
    const int firstOwn = std::min({files.indexOf(root.filePath("top.txt")), files.indexOf(root.filePath("linked-file")),
                                   files.indexOf(root.filePath(".hidden-file"))});
    EXPECT_EQ(firstOwn, files.size() - 3);
}

TEST(CollectFiles, GivesNothingForAMissingDirectory)
{
    QTemporaryDir folder;
    EXPECT_TRUE(collectFiles(QDir(folder.filePath("missing"))).isEmpty());
}
