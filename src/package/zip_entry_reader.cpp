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

QString tooLarge(const QString& name)
{
    return QStringLiteral("Meta file is too large: %1").arg(name);
}

} // namespace

std::expected<ZipEntryReader::Entry, QString> ZipEntryReader::read(QuaZip& zip, const QuaZipFileInfo64& info,
                                                                    qint64 keepLimit)
{
    const bool keep = keepLimit >= 0;
    if (keep && info.uncompressedSize > quint64(keepLimit))
        return std::unexpected(tooLarge(info.name));

    Entry entry;
    Sha256Digest sha256;
    const auto error = stream(zip, info, [&](const char* data, qint64 size) -> std::optional<QString> {
        sha256.addData(data, size);
        entry.size += size;
        if (keep) {
            // The declared size may lie; the bytes themselves are bounded too.
            if (entry.size > keepLimit)
                return tooLarge(info.name);
            entry.data.append(data, int(size));
        }
        return std::nullopt;
    });
    if (error)
        return std::unexpected(*error);
    entry.sha256 = sha256.result();
    entry.symbolicLink = info.isSymbolicLink();
    return entry;
}

std::optional<QString> ZipEntryReader::stream(QuaZip& zip, const QuaZipFileInfo64& info, const Sink& sink)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Can't open file insize payload: %1").arg(info.name);

    quint64 size = 0;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(chunk.data(), chunkSize);
        if (file.getZipError() != UNZ_OK)
            return zipError(file.getZipError());
        if (count < 0)
            return corrupted(info.name);
        if (count == 0)
            break;
        size += quint64(count);
        if (auto error = sink(chunk.constData(), count))
            return error;
    }
    // Closing checks the CRC of an entry read to its declared end.
    file.close();
    if (file.getZipError() != UNZ_OK)
        return zipError(file.getZipError());
    // A deflate stream that ends early reads as a clean end of file and skips
    // the CRC check; only the declared size shows the missing bytes.
    if (size != info.uncompressedSize)
        return corrupted(info.name);
    return std::nullopt;
}

} // namespace zentor
