#include "platform/disk_space.h"
#include "platform/system_error.h"
#include "platform/whole_write.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zentor::platform;

// A place that does not exist yet is judged by the folder it would be made
// in; /proc lies on a file system of its own.
TEST(DiskSpace, JudgesAPlaceByItsNearestFolder)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath("not/made/yet");
    const std::expected<qint64, int> available = availableSpace(missing);
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0);
    EXPECT_EQ(onOneFileSystem(missing, folder.path()), true);
    EXPECT_EQ(onOneFileSystem(folder.path(), "/proc/self"), false);
}

// A disk that is full fails the write with its own reason, not a short count.
TEST(WholeWrite, WritesEverythingOrTellsWhyNot)
{
    QTemporaryDir folder;
    const QByteArray data(3 * 65536 + 7, 'x');
    {
        QFile file(folder.filePath("whole"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        EXPECT_TRUE(writeWhole(file.handle(), data.constData(), data.size()).has_value());
    }
    QFile written(folder.filePath("whole"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), data);

    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const std::expected<void, int> refused = writeWhole(full, data.constData(), data.size());
    ::close(full);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ENOSPC);
    EXPECT_EQ(systemErrorText(refused.error()), "No space left on device");
}
