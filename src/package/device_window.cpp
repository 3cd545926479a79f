/*
 * Reads a stretch of another device by translating positions: window position p is device position
 * begin + p, and each read is clipped to the window's length.
 */
#include "package/device_window.h"

#include <algorithm>

namespace zentor {

DeviceWindow::DeviceWindow(QIODevice* device, qint64 begin, qint64 length)
    : device(device), begin(begin), length(std::max<qint64>(length, 0))
{
    // Buffered: the zip reader reads its records a byte at a time.
    QIODevice::open(QIODevice::ReadOnly);
}

bool DeviceWindow::seek(qint64 position)
{
    if (!QIODevice::seek(position))
        return false;
    cursor = position;
    return true;
}

qint64 DeviceWindow::readData(char* data, qint64 maxSize)
{
    // At or past the window's end the count is not positive and the read returns 0, which
    // QIODevice takes as the end of data.
    const qint64 count = std::min(maxSize, length - cursor);
    if (count <= 0)
        return 0;
    const qint64 target = begin + cursor;
    if (device->pos() != target && !device->seek(target))
        return -1;
    const qint64 read = device->read(data, count);
    if (read > 0)
        cursor += read;
    return read;
}

qint64 DeviceWindow::writeData(const char*, qint64)
{
    return -1;
}

} // namespace zentor
