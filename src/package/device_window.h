#pragma once

#include <QIODevice>

namespace zentor {

// A read-only view of a stretch of another device: position 0 of the window
// is the first byte of the stretch, and its size is the stretch's length.
// The zip payload of a package file sits after the container's header and
// before its signature; through a window the zip reader sees only the
// archive, so every offset inside it (the zip64 end records included) means
// what the archive says it means.
//
// The underlying device is not owned, must be open for reading and seekable,
// and must outlive the window; the window moves its position.
class DeviceWindow : public QIODevice {
public:
    // Opened for reading at once.
    DeviceWindow(QIODevice* device, qint64 begin, qint64 length);

    bool isSequential() const override { return false; }
    qint64 size() const override { return length; }
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QIODevice* device;
    qint64 begin;
    qint64 length;
    // Where the next readData reads, in window positions. QIODevice reads
    // ahead into its buffer, so this runs ahead of pos().
    qint64 cursor = 0;
};

} // namespace zentor
