#include "package/payload_archive.h"

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

namespace zentor {

PayloadArchive::PayloadArchive(QIODevice* device, qint64 begin, qint64 length)
    : window(device, begin, length), archive(std::make_unique<QuaZip>(&window))
{
}

PayloadArchive::~PayloadArchive() = default;

bool PayloadArchive::open()
{
    // The window belongs to this object, the device under it to the caller.
    archive->setAutoClose(false);
    // Names decode the same whatever the locale.
    archive->setFileNameCodec("UTF-8");
    return archive->open(QuaZip::mdUnzip);
}

void PayloadArchive::forEachEntry(const std::function<bool(const QuaZipFileInfo64& info)>& visit)
{
    for (bool more = archive->goToFirstFile(); more; more = archive->goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!archive->getCurrentFileInfo(&info) || !visit(info))
            return;
    }
}

int PayloadArchive::zipError() const
{
    return archive->getZipError();
}

} // namespace zentor
