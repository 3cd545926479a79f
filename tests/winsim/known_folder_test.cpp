#include "winsim/known_folder.h"
#include "qt_printers.h"
#include "scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>

using namespace zentor::winsim;

TEST(KnownFolder, IsCreatedUnderTheSystemRootOnDemand)
{
    ScopedSystemRoot root;
    const struct {
        KnownFolder folder;
        const char* name;
    } cases[] = {
        {KnownFolder::ProgramFiles, "ProgramFiles"},
        {KnownFolder::ProgramData, "ProgramData"},
        {KnownFolder::DeviceMetadataStore, "DeviceMetadataStore"},
        {KnownFolder::Desktop, "Desktop"},
        {KnownFolder::StartMenu, "StartMenu"},
    };
    for (const auto& known : cases) {
        const QString expected = root.path() + "/" + known.name;
        ASSERT_FALSE(QFileInfo::exists(expected));
        const auto path = knownFolderPath(known.folder);
        ASSERT_TRUE(path.has_value()) << known.name;
        EXPECT_EQ(*path, expected);
        EXPECT_TRUE(QFileInfo(expected).isDir());
    }
}

TEST(KnownFolder, FailsWhereAFileTakesItsPlace)
{
    ScopedSystemRoot root;
    QFile blocker(root.path() + "/ProgramData");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const auto path = knownFolderPath(KnownFolder::ProgramData);
    ASSERT_FALSE(path.has_value());
    EXPECT_NE(path.error(), 0);
}
