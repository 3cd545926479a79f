#pragma once

#include "package/device_window.h"

#include <functional>
#include <memory>

class QuaZip;
struct QuaZipFileInfo64;

namespace zentor {

// The zip archive of a package's payload entry, opened through a window over
// the entry's data, so the zip reader sees the archive alone (zip64 end
// records included) and nothing of the container around it.
//
// Entries are walked with their central-directory records: QuaZip's own name
// getter reads into a fixed 256-byte buffer and returns a longer name with
// the bytes past it unset.
class PayloadArchive {
public:
    // The archive in [begin, begin + length) of the device, which must be
    // open, seekable and outlive the archive.
    PayloadArchive(QIODevice* device, qint64 begin, qint64 length);
    ~PayloadArchive();
    PayloadArchive(const PayloadArchive&) = delete;
    PayloadArchive& operator=(const PayloadArchive&) = delete;

    // False when the data is no zip archive the reader can open.
    bool open();

    // Calls visit with the record of each entry, in archive order, the entry
    // being the archive's current one meanwhile. Stops when visit returns
    // false or the zip library fails; zipError() tells the latter.
    void forEachEntry(const std::function<bool(const QuaZipFileInfo64& info)>& visit);

    QuaZip& zip() { return *archive; }
    // The zip library's error of the last call, UNZ_OK (0) when none.
    int zipError() const;

private:
    DeviceWindow window;
    std::unique_ptr<QuaZip> archive;
};

} // namespace zentor
