#include "platform/symbolic_link.h"
#include "qt_printers.h"

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

using namespace zentor::platform;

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
    const auto created = createSymbolicLink("anything", folder.filePath("taken"));
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), EEXIST);
}

TEST(SymbolicLink, ReadsTheStoredTargetBackUnresolved)
{
    QTemporaryDir folder;
    const QString longTarget = QString("../") + QString(300, 'x');
    const QString cases[] = {"target", "../elsewhere/missing", longTarget, folder.filePath("absolute")};
    int n = 0;
    for (const QString& target : cases) {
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
    EXPECT_FALSE(QFileInfo(folder.filePath("link")).isSymLink());
}

TEST(SymbolicLink, MovingALinkNeverReplacesWhatStandsAtTheTarget)
{
    QTemporaryDir folder;
    ASSERT_TRUE(createSymbolicLink("a", folder.filePath("link")).has_value());
    ASSERT_TRUE(createSymbolicLink("b", folder.filePath("taken")).has_value());
    QFile plain(folder.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));

    EXPECT_EQ(moveSymbolicLink(folder.filePath("link"), folder.filePath("taken")), std::unexpected(EEXIST));
    EXPECT_EQ(readSymbolicLink(folder.filePath("taken")), "b");
    EXPECT_EQ(readSymbolicLink(folder.filePath("link")), "a");
    EXPECT_EQ(moveSymbolicLink(folder.filePath("plain"), folder.filePath("x")), std::unexpected(EINVAL));
}
