#include "package/zip_entry_reader.h"

#include "package/sha256_digest.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace zentor {

namespace {

constexpr qint64 chunkSize = 64 * 1024;

QString zipError(int code)
{
    return QStringLiteral("Zip error occured: %1").arg(code);
}

QString corrupted(const QString& name)
{
    return QStringLiteral("Corrupted file inside payload: %1").arg(name);
}

} // namespace

std::expected<ZipEntryReader::Entry, QString> ZipEntryReader::read(QuaZip& zip, const QString& name,
                                                                    qint64 keepLimit)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("Can't open file insize payload: %1").arg(name));

    QuaZipFileInfo64 info;
    const bool haveInfo = file.getFileInfo(&info);
    const bool keep = keepLimit >= 0;
    if (keep && haveInfo && info.uncompressedSize > quint64(keepLimit))
        return std::unexpected(QStringLiteral("Meta file is too large: %1").arg(name));

    Entry entry;
    Sha256Digest sha256;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(chunk.data(), chunkSize);
        if (file.getZipError() != UNZ_OK)
            return std::unexpected(zipError(file.getZipError()));
        if (count < 0)
            return std::unexpected(corrupted(name));
        if (count == 0)
            break;
        sha256.addData(chunk.constData(), count);
        entry.size += count;
        if (keep) {
            // The declared size may lie; the bytes themselves are bounded too.
            if (entry.size > keepLimit)
                return std::unexpected(QStringLiteral("Meta file is too large: %1").arg(name));
            entry.data.append(chunk.constData(), int(count));
        }
    }
    // Closing checks the CRC of an entry read to its declared end.
    file.close();
    if (file.getZipError() != UNZ_OK)
        return std::unexpected(zipError(file.getZipError()));
    // A deflate stream that ends early reads as a clean end of file and skips
    // the CRC check; only the declared size shows the missing bytes.
    if (!haveInfo || quint64(entry.size) != info.uncompressedSize)
        return std::unexpected(corrupted(name));
    entry.sha256 = sha256.result();
    entry.symbolicLink = info.isSymbolicLink();
    return entry;
}

} // namespace zentor
