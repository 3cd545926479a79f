/*
 * Parses a package container in one pass. open() checks the device, reads the 16-byte header, then
 * walks the entry headers, recording where each known entry starts and how big it is, and reads
 * the signature entry's data if there is one. EntryIterator only peeks at headers and moves the
 * device by whole entries, so each recorded offset points at an entry's header. The payload stays
 * on the device and is read later through a PayloadArchive window built from the recorded offset
 * and size, which is why payloadArchive() and readPayload() need a successful open() first.
 */
#include "package/package_file.h"

#include "package/payload_archive.h"
#include "package/payload_reader.h"

#include <QtEndian>

namespace zentor {

namespace {

const QByteArray formatTagText = QByteArrayLiteral("zentor_10");
// The tag's nine bytes and its NUL come first, so the major version is byte 10 and the minor byte
// 11, and the four reserved bytes end the header at byte 16, where the entry walk begins.
constexpr qint64 majorVersionOffset = 10;
constexpr qint64 reservedSize = 4;
constexpr int supportedMajorVersion = 3;
constexpr qint64 entryHeaderSize = 8;

// Any raw type other than the two listed gives nullopt, which readEntries refuses.
std::optional<PackageFile::EntryType> entryTypeOf(quint32 rawType)
{
    static const QMap<quint32, PackageFile::EntryType> rawTypes{
        {0x0202, PackageFile::EntryType::Payload},
        {0x0203, PackageFile::EntryType::RsaSignature},
    };
    const auto found = rawTypes.constFind(rawType);
    if (found == rawTypes.constEnd())
        return std::nullopt;
    return *found;
}

PackageFile::Error failure(const char* message)
{
    return PackageFile::Error{0, QString::fromLatin1(message)};
}

} // namespace

PackageFile::EntryIterator::EntryIterator(QIODevice* device) : device(device) {}

bool PackageFile::EntryIterator::next()
{
    // On the first call, a file that holds only the header ends the walk here with no entries
    // recorded.
    if (device->atEnd())
        return false;
    if (first) {
        first = false;
    } else {
        // The size includes the 8 header bytes, so skipping it lands on the next header: an entry
        // at 16 with size 100 leaves the device at 116.
        const qint64 entrySize = currentSize.value_or(0);
        // A size that runs past the end stops the walk without moving the device, which is then
        // not at its end, so readEntries reports corruption.
        if (device->bytesAvailable() < entrySize || device->skip(entrySize) < entrySize)
            return false;
        if (device->atEnd())
            return false;
    }
    // With fewer than 8 bytes left the previous header stays, so the caller's
    // size check stops the walk and the file reads as corrupted.
    const QByteArray header = device->peek(entryHeaderSize);
    if (header.size() == entryHeaderSize) {
        currentType = qFromLittleEndian<quint32>(header.constData());
        currentSize = qFromLittleEndian<quint32>(header.constData() + 4);
    }
    // A size below 8 cannot cover its own header, and a size of 0 would make the next skip stay in
    // place and read the same header forever; either one ends the walk short of the end.
    return currentSize && *currentSize >= entryHeaderSize;
}

PackageFile::PackageFile(QIODevice* device) : device(device) {}

std::optional<PackageFile::Error> PackageFile::open()
{
    formatTag.reset();
    formatVersion.reset();
    signatureData.reset();
    // The steps depend on their order: the header read leaves the device at 16, where the entry
    // walk starts.
    if (auto error = checkDevice())
        return error;
    if (auto error = readHeader())
        return error;
    if (auto error = readEntries())
        return error;
    // A package without a signature entry opens successfully, with signature() absent.
    if (offsets.contains(EntryType::RsaSignature))
        return readSignature();
    return std::nullopt;
}

std::optional<PackageFile::Error> PackageFile::checkDevice()
{
    if (!device)
        return failure("Invalid device ptr");
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return failure("Can't open device");
    if (!device->isReadable())
        return failure("Device not readable");
    if (device->isSequential())
        return failure("Device not seekable");
    return std::nullopt;
}

std::optional<PackageFile::Error> PackageFile::readHeader()
{
    device->seek(0);
    // A file shorter than nine bytes gives a shorter array, so it also fails here with code 1.
    const QByteArray tag = device->read(formatTagText.size());
    if (tag != formatTagText)
        return Error{1, QStringLiteral("Invalid format tag")};

    // The tenth byte, the tag's NUL, is not examined.
    const bool atVersion = device->seek(majorVersionOffset);
    // A failed seek is treated like a file that ends before the version byte.
    const QByteArray major = atVersion ? device->read(1) : QByteArray();
    if (major.isEmpty())
        return failure("Not enougth bytes to read major version");
    const QByteArray minor = device->read(1);
    if (minor.isEmpty())
        return failure("Not enougth bytes to read minor version");
    // The reserved bytes must all be present even though they are not read. These length checks
    // come before the version check, so a truncated file reports being incomplete whatever its
    // major version.
    if (device->read(reservedSize).size() < reservedSize)
        return failure("The file is incomplete");
    // Only the major version is checked: 3.0 and 3.9 pass, 4.0 is refused.
    if (quint8(major[0]) != supportedMajorVersion)
        return failure("The format version is not supported");

    // These are stored only after every check has passed, so a failed open leaves them absent.
    formatTag = tag;
    formatVersion = QVersionNumber(quint8(major[0]), quint8(minor[0]));
    return std::nullopt;
}

std::optional<PackageFile::Error> PackageFile::readEntries()
{
    EntryIterator entries(device);
    while (entries.next()) {
        // pos() is still the header's position, because next() only peeked.
        const qint64 position = device->pos();
        const qint64 entrySize = *entries.size();
        // bytesAvailable counts from the header, like the size: with 40 bytes left, an entry of
        // size 48 stops the walk unrecorded, and the check below reports corruption.
        if (entrySize > device->bytesAvailable())
            break;
        const auto kind = entryTypeOf(*entries.type());
        if (!kind)
            return failure("Unknown entry type found");
        if (offsets.contains(*kind))
            return failure("Duplicate entry type found");
        offsets.insert(*kind, position);
        sizes.insert(*kind, entrySize);
    }
    // The device is at its end only when every entry was skipped whole, so trailing bytes or a bad
    // size are refused here.
    if (!device->atEnd())
        return failure("The package is corrupted");
    return std::nullopt;
}

std::optional<PackageFile::Error> PackageFile::readSignature()
{
    if (!offsets.contains(EntryType::RsaSignature))
        return failure("No RsaSignature entry in the package");
    if (!device->seek(offsets.value(EntryType::RsaSignature)))
        return failure("Can't move to signature offset");
    // The walk refuses sizes under 8, so this is never negative.
    const qint64 dataSize = sizes.value(EntryType::RsaSignature) - entryHeaderSize;
    // Refused before reading, so a forged size cannot make us hold the file.
    if (dataSize > maxSignatureSize)
        return failure("The signature entry is too large");
    // The skip and the read are checked together after the read; a short result from either means
    // the file ends inside the entry.
    const qint64 skipped = device->skip(entryHeaderSize);
    const QByteArray data = device->read(dataSize);
    if (skipped != entryHeaderSize || data.size() != dataSize)
        return failure("Not enougth bytes to read signature");
    // The walk accepts entries in any order; a signature entry followed by a payload entry is
    // refused here.
    if (!device->atEnd())
        return failure("Unknown bytes after the digital signature entry");
    signatureData = data;
    return std::nullopt;
}

std::unique_ptr<PayloadArchive> PackageFile::payloadArchive() const
{
    if (!offsets.contains(EntryType::Payload))
        return nullptr;
    // The archive is the entry's data, after its header.
    return std::make_unique<PayloadArchive>(device, offsets.value(EntryType::Payload) + entryHeaderSize,
                                            sizes.value(EntryType::Payload) - entryHeaderSize);
}

std::expected<PayloadContents, PackageFile::Error> PackageFile::readPayload(PayloadFiles files)
{
    if (!offsets.contains(EntryType::Payload))
        return std::unexpected(failure("No payload entry in the file"));
    // The check just above ensures that payloadArchive() does not return null here.
    const auto archive = payloadArchive();
    // The reader only refers to the archive, which lives until the end of this function, past the
    // read.
    PayloadReader reader(*archive);
    return files == PayloadFiles::MetaOnly ? reader.readMetaFiles() : reader.readAllFiles();
}

} // namespace zentor
