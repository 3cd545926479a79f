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
        {"target", folder.filePath("relative")},
        {"../elsewhere/missing", folder.filePath("dangling")},
        {folder.filePath("target"), folder.filePath("absolute")},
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
