#include "message_capture.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "util/known_folders.h"
#include "util/log_categories.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zentor::util;

TEST(SystemDirectoryPath, IsTheKnownFolderUnderTheSystemRoot)
{
    ScopedSystemRoot root;
    MessageCapture capture;
    EXPECT_EQ(QString::fromStdWString(systemDirectoryPath(SystemDirectory::ProgramFiles, utilWinLog())),
              root.path() + "/ProgramFiles");
    EXPECT_EQ(QString::fromStdWString(systemDirectoryPath(SystemDirectory::ProgramData, utilWinLog())),
              root.path() + "/ProgramData");
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Got SysDirPath \"" + root.path() + "/ProgramData\""));

    EXPECT_TRUE(systemDirectoryPath(static_cast<SystemDirectory>(7), utilWinLog()).empty());
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to retrieve SysDirPath:"));
}

TEST(DevicesMetadataPath, IsCreatedOrReportsFailure)
{
    ScopedSystemRoot root;
    MessageCapture capture;
    EXPECT_EQ(devicesMetadataPath(utilWinLog()), root.path() + "/DeviceMetadataStore");
    EXPECT_TRUE(QFileInfo(root.path() + "/DeviceMetadataStore").isDir());

    ScopedSystemRoot blocked;
    QFile blocker(blocked.path() + "/DeviceMetadataStore");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_TRUE(devicesMetadataPath(utilWinLog()).isEmpty());
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to retrieve WindowsDevicesMetadata path:"));
}

TEST(ResolveDirectory, NamesOnlyTheTwoKeysAndNeverTheCurrentDirectory)
{
    ScopedSystemRoot root;
    const QDir installDirectory(QStringLiteral("relative/install"));
    MessageCapture capture;

    EXPECT_EQ(resolveDirectory(installDirectory, "InstallDirectory", utilLog())->path(),
              installDirectory.absolutePath());
    EXPECT_EQ(resolveDirectory(installDirectory, "WindowsDevicesMetadata", utilLog())->path(),
              root.path() + "/DeviceMetadataStore");
    for (const QString key : {"installdirectory", "", "Install"}) {
        EXPECT_FALSE(resolveDirectory(installDirectory, key, utilLog()).has_value()) << key.toStdString();
        EXPECT_TRUE(capture.contains(QtCriticalMsg, "Unhandled/invalid dir id \"" + key + "\""));
    }
}

TEST(ResolveDirectory, GivesNothingWhenTheMetadataStoreIsUnavailable)
{
    ScopedSystemRoot root;
    QFile blocker(root.path() + "/DeviceMetadataStore");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(resolveDirectory(QDir("/install"), "WindowsDevicesMetadata", utilLog()).has_value());
}

TEST(RegistryFilePath, IsTheAbsoluteRegistryFileOfTheDirectory)
{
    EXPECT_EQ(registryFilePath(QDir("/opt/app")), "/opt/app/zentor.registry");
    EXPECT_EQ(registryFilePath(QDir("rel")), QDir::current().absoluteFilePath("rel/zentor.registry"));
}
