#include "verify/link_entries.h"

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

namespace pkgverify {

QStringList symbolicLinkEntries(QIODevice* device, qint64 payloadOffset)
{
    if (!device->seek(payloadOffset))
        return {};
    QuaZip zip(device);
    zip.setAutoClose(false);
    // Decoded as the payload reader decodes them, so the names compare equal.
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    // One entry at a time: a list of every entry's record would cost memory
    // in proportion to the number of files.
    QStringList links;
    QuaZipFileInfo64 info;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (zip.getCurrentFileInfo(&info) && info.isSymbolicLink())
            links << info.name;
    }
    return links;
}

} // namespace pkgverify
