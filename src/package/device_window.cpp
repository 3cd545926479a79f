#include "package/device_window.h"

#include <algorithm>

namespace zentor {

DeviceWindow::DeviceWindow(QIODevice* device, qint64 begin, qint64 length)
    : device(device), begin(begin), length(std::max<qint64>(length, 0))
{
    // Unbuffered: pos() is then the position readData must serve, and the
    // underlying device buffers already.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 DeviceWindow::readData(char* data, qint64 maxSize)
{
    const qint64 count = std::min(maxSize, length - pos());
    if (count <= 0)
        return 0;
    const qint64 target = begin + pos();
    if (device->pos() != target && !device->seek(target))
        return -1;
    return device->read(data, count);
}

qint64 DeviceWindow::writeData(const char*, qint64)
{
    return -1;
}

} // namespace zentor
