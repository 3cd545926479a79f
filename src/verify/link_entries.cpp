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
    QStringList links;
    for (const QuaZipFileInfo64& info : zip.getFileInfoList64()) {
        if (info.isSymbolicLink())
            links << info.name;
    }
    return links;
}

} // namespace pkgverify
