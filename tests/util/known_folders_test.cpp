/*
 * Tests known-folder lookups under ScopedSystemRoot, which sets the root that the folders are
 * found below. systemDirectoryPath maps each SystemDirectory to a folder under that root and logs
 * what it found or why it failed. devicesMetadataPath either makes the device metadata store or
 * only names it, depending on FolderLookUp. resolveDirectory turns two exact keys into
 * directories, and registryFilePath joins a fixed file name to a directory made absolute.
 */
#include "message_capture.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "util/known_folders.h"
#include "util/log_categories.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zentor::util;
using zentor::winsim::FolderLookUp;

TEST(SystemDirectoryPath, IsTheKnownFolderUnderTheSystemRoot)
{
    ScopedSystemRoot root;
    MessageCapture capture;
    EXPECT_EQ(QString::fromStdWString(systemDirectoryPath(SystemDirectory::ProgramFiles, utilWinLog())),
              root.path() + "/ProgramFiles");
    EXPECT_EQ(QString::fromStdWString(systemDirectoryPath(SystemDirectory::ProgramData, utilWinLog())),
              root.path() + "/ProgramData");
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Got SysDirPath \"" + root.path() + "/ProgramData\""));

    // An enumerator value with no folder gives an empty path and a critical log line.
    EXPECT_TRUE(systemDirectoryPath(static_cast<SystemDirectory>(7), utilWinLog()).empty());
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to retrieve SysDirPath:"));
}

TEST(DevicesMetadataPath, IsCreatedOrReportsFailure)
{
    ScopedSystemRoot root;
    MessageCapture capture;
    EXPECT_EQ(devicesMetadataPath(utilWinLog(), FolderLookUp::MakeMissing), root.path() + "/DeviceMetadataStore");
    EXPECT_TRUE(QFileInfo(root.path() + "/DeviceMetadataStore").isDir());

    // A second root has a plain file where the store would be. Both look-up modes then return an
    // empty path, so a non-directory in the way fails even when nothing is to be made.
    ScopedSystemRoot blocked;
    QFile blocker(blocked.path() + "/DeviceMetadataStore");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    for (const FolderLookUp lookUp : {FolderLookUp::MakeMissing, FolderLookUp::AsFound})
        EXPECT_TRUE(devicesMetadataPath(utilWinLog(), lookUp).isEmpty());
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to retrieve WindowsDevicesMetadata path:"));
}

// A judgement of what lies in the store names where it is and makes nothing.
TEST(DevicesMetadataPath, AsFoundIsNotMade)
{
    ScopedSystemRoot root;
    EXPECT_EQ(devicesMetadataPath(utilWinLog(), FolderLookUp::AsFound), root.path() + "/DeviceMetadataStore");
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/DeviceMetadataStore"));
}

TEST(ResolveDirectory, NamesOnlyTheTwoKeysAndNeverTheCurrentDirectory)
{
    ScopedSystemRoot root;
    const QDir installDirectory(QStringLiteral("relative/install"));
    MessageCapture capture;

    // The relative install directory comes back made absolute against the current directory.
    EXPECT_EQ(resolveDirectory(installDirectory, "InstallDirectory", utilLog(), FolderLookUp::MakeMissing)->path(),
              installDirectory.absolutePath());
    EXPECT_EQ(resolveDirectory(installDirectory, "WindowsDevicesMetadata", utilLog(), FolderLookUp::MakeMissing)->path(),
              root.path() + "/DeviceMetadataStore");
    // Keys are matched exactly. A different case, an empty key and a prefix are each refused with
    // their own critical line.
    for (const QString key : {"installdirectory", "", "Install"}) {
        EXPECT_FALSE(resolveDirectory(installDirectory, key, utilLog(), FolderLookUp::MakeMissing).has_value()) << key.toStdString();
        EXPECT_TRUE(capture.contains(QtCriticalMsg, "Unhandled/invalid dir id \"" + key + "\""));
    }
}

TEST(ResolveDirectory, GivesNothingWhenTheMetadataStoreIsUnavailable)
{
    ScopedSystemRoot root;
    QFile blocker(root.path() + "/DeviceMetadataStore");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The same kind of blocking file makes the metadata key resolve to nothing.
    EXPECT_FALSE(resolveDirectory(QDir("/install"), "WindowsDevicesMetadata", utilLog(), FolderLookUp::MakeMissing).has_value());
}

TEST(RegistryFilePath, IsTheAbsoluteRegistryFileOfTheDirectory)
{
    EXPECT_EQ(registryFilePath(QDir("/opt/app")), "/opt/app/zentor.registry");
    // A relative directory is resolved against the current directory before the file name is
    // added.
    EXPECT_EQ(registryFilePath(QDir("rel")), QDir::current().absoluteFilePath("rel/zentor.registry"));
}
