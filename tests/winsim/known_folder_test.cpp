/*
 * Checks knownFolderPath against a scoped system root. Looked up normally, each known folder is
 * made on demand directly beneath the root, named by the folder, and returned as a path. A plain
 * file holding that name makes the look-up return an error code instead. With
 * FolderLookUp::AsFound nothing is made, and a link or a file in the folder's place gives a
 * specific errno.
 */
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
    // Every expected path below is built from root.path(), so the folders are made under this
    // scoped root.
    ScopedSystemRoot root;
    const struct {
        KnownFolder folder;
        const char* name;
    } cases[] = {
        {.folder = KnownFolder::ProgramFiles, .name = "ProgramFiles"},
        {.folder = KnownFolder::ProgramData, .name = "ProgramData"},
        {.folder = KnownFolder::DeviceMetadataStore, .name = "DeviceMetadataStore"},
        {.folder = KnownFolder::Desktop, .name = "Desktop"},
        {.folder = KnownFolder::StartMenu, .name = "StartMenu"},
    };
    for (const auto& known : cases) {
        // For example, ProgramFiles is expected at root.path() + "/ProgramFiles".
        const QString expected = root.path() + "/" + known.name;
        // Checked before the look-up, so the isDir check below can pass only because
        // knownFolderPath made the folder.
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
    // An empty regular file under the folder's name, so the folder cannot be made there.
    QFile blocker(root.path() + "/ProgramData");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const auto path = knownFolderPath(KnownFolder::ProgramData);
    ASSERT_FALSE(path.has_value());
    // Any nonzero error code passes; no particular errno is required.
    EXPECT_NE(path.error(), 0);
}

// Looked up as found, the folder is named where it is or would be, and
// nothing is made, the system root included; what stands in its place and
// is no folder is refused as when it would be made.
TEST(KnownFolder, AsFoundIsNamedAndNeverMade)
{
    ScopedSystemRoot root;
    const QString store = root.path() + "/DeviceMetadataStore";
    // The root itself is removed, so the next check shows that AsFound does not make even the
    // root.
    ASSERT_TRUE(QDir(root.path()).removeRecursively());
    EXPECT_EQ(knownFolderPath(KnownFolder::DeviceMetadataStore, FolderLookUp::AsFound), store);
    EXPECT_FALSE(QFileInfo::exists(root.path()));

    ASSERT_TRUE(QDir().mkpath(store));
    EXPECT_EQ(knownFolderPath(KnownFolder::DeviceMetadataStore, FolderLookUp::AsFound), store);

    // Desktop becomes a link to a real folder, yet AsFound answers ELOOP rather than following it.
    ASSERT_TRUE(QFile::link(store, root.path() + "/Desktop"));
    EXPECT_EQ(knownFolderPath(KnownFolder::Desktop, FolderLookUp::AsFound), std::unexpected(ELOOP));
    QFile file(root.path() + "/StartMenu");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A regular file in the folder's place answers ENOTDIR.
    EXPECT_EQ(knownFolderPath(KnownFolder::StartMenu, FolderLookUp::AsFound), std::unexpected(ENOTDIR));
}
