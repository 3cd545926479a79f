/*
 * Checks DeviceWindow as a read-only, seekable view onto a stretch of another QIODevice. The view
 * starts at its own position zero and is clipped to the data the device holds. Reads do not depend
 * on where the underlying device was moved, and writes return -1.
 */
#include "package/device_window.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace zentor {
namespace {

TEST(DeviceWindow, ShowsOnlyItsStretchFromPositionZero)
{
    QBuffer buffer;
    buffer.setData("0123456789");
    buffer.open(QIODevice::ReadOnly);

    DeviceWindow window(&buffer, 3, 4);
    EXPECT_TRUE(window.isReadable());
    EXPECT_FALSE(window.isSequential());
    EXPECT_EQ(window.size(), 4);
    EXPECT_EQ(window.readAll(), "3456");
    EXPECT_TRUE(window.atEnd());
    EXPECT_EQ(window.read(1), "");

    ASSERT_TRUE(window.seek(2));
    EXPECT_EQ(window.read(10), "56");
    // The underlying device may be moved in between.
    ASSERT_TRUE(window.seek(0));
    // Moving the buffer to its last byte must not change what the window reads next: it still
    // reads from its own position 0, giving "34".
    buffer.seek(9);
    EXPECT_EQ(window.read(2), "34");
    EXPECT_EQ(window.write("x"), -1);
}

TEST(DeviceWindow, EndsWhereTheDeviceEnds)
{
    QBuffer buffer;
    buffer.setData("0123456789");
    buffer.open(QIODevice::ReadOnly);
    DeviceWindow beyond(&buffer, 8, 5);
    EXPECT_EQ(beyond.readAll(), "89");
    // A negative length gives a window of size zero rather than an error.
    DeviceWindow empty(&buffer, 4, -3);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.readAll(), "");
}

} // namespace
} // namespace zentor
