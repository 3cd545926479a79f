/*
 * Produces a package's zip payload in memory. Entries are queued in call order, and build renders
 * any meta/package description and prepends a computed meta/sha2sums unless one was given or it is
 * switched off. Each entry is then written through QuaZip in raw mode, with a CRC, method and data
 * chosen here so that each can be damaged on purpose. After QuaZip closes the archive, two passes
 * edit bytes directly: declared sizes are spliced into central-directory records as zip64 extra
 * fields, and the end can be rewritten into zip64 end records. Modifiers act on the last queued
 * entry through last(), which aborts when there is none.
 */
#include "packages/payload_builder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtEndian>

#include <algorithm>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include <sys/stat.h>

namespace zentor::test {

namespace {

// Host-system code 3 marks entries as made on Unix, so readers take the high 16 bits of the
// external attributes as a Unix mode.
constexpr uint unixOsCode = 3;
// MS-DOS directory flag in the low byte of the external attributes, set beside the Unix directory
// mode.
constexpr quint32 msDosDirectoryAttribute = 0x10;

QByteArray deflateRaw(const QByteArray& data)
{
    z_stream stream{};
    // Negative window bits produce a raw deflate stream without a zlib header or checksum, which
    // is the form zip entries hold.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case output size, so one deflate call with Z_FINISH finishes
    // into this single buffer, which total_out then trims.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Writes through replace() rather than into data(): the optimiser cannot
// see that a record cut from the archive is never the shared empty array,
// and warns of a write past it.
template <typename T>
void putLittleEndian(QByteArray& bytes, int at, T value)
{
    const T stored = qToLittleEndian(value);
    bytes.replace(at, int(sizeof stored), reinterpret_cast<const char*>(&stored), int(sizeof stored));
}

} // namespace

PayloadBuilder& PayloadBuilder::add(const QString& name, const QByteArray& content)
{
    entries.push_back(Entry{.name = name, .content = content});
    return *this;
}

PayloadBuilder& PayloadBuilder::put(const QString& name, const QByteArray& content)
{
    // Reuses the first entry of that name, keeping its position, kind and damage; clearing
    // metaPackage stops an earlier description from overwriting the new content at build time.
    Entry& entry = putEntry(name);
    entry.content = content;
    entry.metaPackage.reset();
    return *this;
}

PayloadBuilder& PayloadBuilder::dataFile(const QString& keyAndPath, const QByteArray& content)
{
    return add(QStringLiteral("data/") + keyAndPath, content);
}

PayloadBuilder& PayloadBuilder::folder(const QString& name)
{
    // Folders have no content and are stored rather than deflated.
    entries.push_back(Entry{.name = name, .kind = Kind::Folder, .compressed = false});
    return *this;
}

PayloadBuilder& PayloadBuilder::symlinkEntry(const QString& name, const QString& target)
{
    // The link target, in UTF-8, is the stored content and is listed in sha2sums like a file's
    // content.
    entries.push_back(Entry{.name = name, .content = target.toUtf8(), .kind = Kind::Symlink, .compressed = false});
    return *this;
}

PayloadBuilder& PayloadBuilder::fromTree(const QString& folderPath)
{
    const QDir root(folderPath);
    QStringList paths;
    // Hidden files are included and symbolic links skipped; sorting the relative paths makes entry
    // order independent of the directory listing order.
    QDirIterator files(folderPath, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << root.relativeFilePath(files.next());
    paths.sort();
    for (const QString& path : paths) {
        QFile file(root.filePath(path));
        file.open(QIODevice::ReadOnly);
        // Entries are added rather than put, so a tree file named meta/sha2sums becomes an entry
        // that finalEntries treats as given.
        add(path, file.readAll());
    }
    return *this;
}

PayloadBuilder& PayloadBuilder::metaPackage(const QString& text)
{
    return put(QStringLiteral("meta/package"), text.toUtf8());
}

PayloadBuilder& PayloadBuilder::metaPackage(const MetaPackage& description)
{
    // put reuses an existing meta/package or appends one, with content left empty until
    // renderedEntries fills it from the description.
    put(QStringLiteral("meta/package"), {});
    last().metaPackage = description;
    return *this;
}

PayloadBuilder& PayloadBuilder::sha2sums(const QString& text)
{
    return put(QStringLiteral("meta/sha2sums"), text.toUtf8());
}

PayloadBuilder& PayloadBuilder::withoutSha2sums()
{
    computeSha2sums = false;
    return *this;
}

PayloadBuilder& PayloadBuilder::symlinks(const QString& text)
{
    return put(QStringLiteral("meta/symlinks"), text.toUtf8());
}

PayloadBuilder& PayloadBuilder::symlinks(const QMap<QString, QString>& linkToTarget)
{
    QString text;
    // QMap iterates in key order, so the text is sorted by link name: {"a": "b"} gives "a: b\n".
    for (auto it = linkToTarget.cbegin(); it != linkToTarget.cend(); ++it)
        text += it.key() + QStringLiteral(": ") + it.value() + QLatin1Char('\n');
    return symlinks(text);
}

PayloadBuilder& PayloadBuilder::actionsJson(const QByteArray& json)
{
    return put(QStringLiteral("meta/actions.json"), json);
}

PayloadBuilder& PayloadBuilder::auxiliaryJson(const QByteArray& json)
{
    return put(QStringLiteral("meta/auxiliary.json"), json);
}

PayloadBuilder& PayloadBuilder::corruptCrc()
{
    last().damage = Damage::BadCrc;
    return *this;
}

PayloadBuilder& PayloadBuilder::corruptDeflate()
{
    last().damage = Damage::BadDeflate;
    // Compression is forced, because a damaged first byte in a stored entry would never go through
    // inflate.
    last().compressed = true;
    return *this;
}

PayloadBuilder& PayloadBuilder::truncate()
{
    // The cut applies to the bytes actually written, that is, after compression.
    last().damage = Damage::Truncated;
    return *this;
}

PayloadBuilder& PayloadBuilder::stored()
{
    // After corruptDeflate this turns compression off again, and the altered first byte is then
    // written as stored data.
    last().compressed = false;
    return *this;
}

PayloadBuilder& PayloadBuilder::mode(quint32 bits)
{
    last().mode = bits;
    return *this;
}

PayloadBuilder& PayloadBuilder::zip64EndRecords()
{
    zip64 = true;
    return *this;
}

QByteArray PayloadBuilder::build() const
{
    // QuaZip writes into a QBuffer, so the archive never touches the disk.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip zip(&buffer);
    // Names are written as UTF-8 with the language-encoding flag set, and the Unix host code goes
    // with the mode bits placed in externalAttr.
    zip.setFileNameCodec("UTF-8");
    zip.setUtf8Enabled(true);
    zip.setOsCode(unixOsCode);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("PayloadBuilder: cannot create the zip archive");

    // finalEntries is computed here and again after closing; both calls see the same const state,
    // so the two lists match record for record.
    for (const Entry& entry : finalEntries()) {
        QuaZipNewInfo info(entry.name);
        // A fixed time keeps two builds of one description byte-identical.
        info.dateTime = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        switch (entry.kind) {
        case Kind::File:
            // Unix type and permission bits sit in the upper 16 bits: a file of mode 0644 gives
            // (0100000 | 0644) << 16.
            info.externalAttr = quint32(S_IFREG | entry.mode.value_or(0644)) << 16;
            break;
        case Kind::Folder:
            info.externalAttr = (quint32(S_IFDIR | entry.mode.value_or(0755)) << 16) | msDosDirectoryAttribute;
            break;
        case Kind::Symlink:
            info.externalAttr = quint32(S_IFLNK | entry.mode.value_or(0777)) << 16;
            break;
        }
        // The size and CRC describe the real content while the data may be damaged below, so a
        // reader finds a mismatch only where a Damage case applies.
        info.uncompressedSize = ulong(entry.content.size());

        // Written raw, so that every field can be made wrong on purpose.
        quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(entry.content.constData()),
                                    uInt(entry.content.size())));
        // Damage is applied after compression, to the bytes that go into the archive.
        QByteArray data = entry.compressed ? deflateRaw(entry.content) : entry.content;
        switch (entry.damage) {
        case Damage::None:
            break;
        case Damage::BadCrc:
            // Inverting every bit guarantees a CRC that differs from the real one.
            crc = ~crc;
            break;
        case Damage::BadDeflate:
            // A final block of the reserved type 3: inflate rejects it at once.
            data = QByteArray("\x07", 1) + data.mid(1);
            break;
        case Damage::Truncated:
            // Halving keeps the lower half: a 9-byte stream keeps 4 bytes.
            data.truncate(data.size() / 2);
            break;
        }

        QuaZipFile file(&zip);
        // Method 0 means stored; the final true opens the entry raw, so QuaZip writes data as
        // given and records the supplied CRC and uncompressed size.
        const int method = entry.compressed ? Z_DEFLATED : 0;
        if (!file.open(QIODevice::WriteOnly, info, nullptr, crc, method, Z_DEFAULT_COMPRESSION, true))
            qFatal("PayloadBuilder: cannot add the entry %s", qPrintable(entry.name));
        file.write(data);
        file.close();
    }
    zip.close();
    const QByteArray archive = withDeclaredSizes(buffer.data(), finalEntries());
    // The zip64 rewrite runs last because it copies the directory size that withDeclaredSizes may
    // have enlarged.
    return zip64 ? withZip64EndRecords(archive) : archive;
}

PayloadBuilder& PayloadBuilder::declaredSizes(quint64 compressed, quint64 uncompressed)
{
    // Only the central-directory copy of the entry changes; its local header and data stay as
    // written.
    last().declaredSizes = std::pair(compressed, uncompressed);
    return *this;
}

QByteArray PayloadBuilder::withDeclaredSizes(const QByteArray& zip, const std::vector<Entry>& list)
{
    // When no entry declares sizes, the archive is returned byte for byte unchanged.
    if (std::none_of(list.cbegin(), list.cend(), [](const Entry& entry) { return entry.declaredSizes.has_value(); }))
        return zip;
    // The end record is read from the last 22 bytes, so this pass expects an archive without a
    // comment.
    constexpr int endRecordSize = 22;
    constexpr int recordHeaderSize = 46;
    const int end = zip.size() - endRecordSize;
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
    // Offset 16 of the end record holds the start of the central directory.
    const int directoryStart = int(qFromLittleEndian<quint32>(zip.constData() + end + 16));
    // One record per entry, in the order they were written.
    QByteArray directory;
    int recordStart = directoryStart;
    for (const Entry& entry : list) {
        // Each record is 46 fixed bytes plus name, extra field and comment, whose lengths sit at
        // offsets 28, 30 and 32; walking them in order pairs record i with list entry i.
        const int nameSize = u16(recordStart + 28);
        const int extraSize = u16(recordStart + 30);
        const int recordSize = recordHeaderSize + nameSize + extraSize + u16(recordStart + 32);
        QByteArray record = zip.mid(recordStart, recordSize);
        recordStart += recordSize;
        if (entry.declaredSizes) {
            // The zip64 extra field is tag 1 and 16 data bytes, uncompressed size before
            // compressed; it goes after the existing extra fields and before the comment.
            QByteArray zip64Extra(20, '\0');
            putLittleEndian<quint16>(zip64Extra, 0, 0x0001);
            putLittleEndian<quint16>(zip64Extra, 2, 16);
            putLittleEndian<quint64>(zip64Extra, 4, entry.declaredSizes->second);
            putLittleEndian<quint64>(zip64Extra, 12, entry.declaredSizes->first);
            record.insert(recordHeaderSize + nameSize + extraSize, zip64Extra);
            // All-ones size fields at offsets 20 and 24 send readers to the zip64 field, and the
            // extra-field length grows by 20.
            putLittleEndian<quint32>(record, 20, 0xFFFFFFFF);
            putLittleEndian<quint32>(record, 24, 0xFFFFFFFF);
            putLittleEndian<quint16>(record, 30, quint16(extraSize + zip64Extra.size()));
        }
        directory += record;
    }
    QByteArray endRecord = zip.mid(end);
    // Each changed record is 20 bytes longer, so the directory size is updated; its offset stays
    // because nothing before the directory moves.
    putLittleEndian<quint32>(endRecord, 12, quint32(directory.size()));
    return zip.left(directoryStart) + directory + endRecord;
}

QByteArray PayloadBuilder::withZip64EndRecords(const QByteArray& zip)
{
    constexpr int endRecordSize = 22;
    constexpr int locatorSize = 20;
    const int end = zip.size() - endRecordSize;
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(zip.constData() + at); };
    // Aborts unless the last 22 bytes begin with the end record signature.
    if (end < 0 || u32(end) != 0x06054b50)
        qFatal("PayloadBuilder: no end of central directory record to rewrite");
    // An archive that needed them has them already.
    if (end >= locatorSize && u32(end - locatorSize) == 0x07064b50)
        return zip;
    // Count, size and offset are widened to 64 bits for the zip64 record, while the classic copies
    // become all-ones markers.
    const quint64 entryCount = u16(end + 10);
    const quint64 directorySize = u32(end + 12);
    const quint64 directoryOffset = u32(end + 16);

    QByteArray records;
    const auto put = [&records](auto value) {
        value = qToLittleEndian(value);
        records.append(reinterpret_cast<const char*>(&value), int(sizeof value));
    };
    const auto put16 = [&put](quint16 value) { put(value); };
    const auto put32 = [&put](quint32 value) { put(value); };
    const auto put64 = [&put](quint64 value) { put(value); };
    // zip64 end of central directory record, right after the directory.
    put32(0x06064b50);
    put64(44);                     // size of the rest of the record
    // Version made by: Unix in the high byte and 45 in the low byte.
    put16(quint16(unixOsCode << 8 | 45));
    put16(45);                     // version needed: zip64
    put32(0);                      // this disk
    put32(0);                      // disk of the central directory
    put64(entryCount);             // entries on this disk
    put64(entryCount);             // entries in all
    put64(directorySize);
    put64(directoryOffset);
    // Its locator.
    put32(0x07064b50);
    put32(0);                      // disk of the zip64 record
    // The zip64 record starts where the classic end record was, since the new records replace it
    // from offset end onward.
    put64(quint64(end));           // where the zip64 record starts
    put32(1);                      // disks in all
    // The classic record, every field that zip64 carries set to all ones.
    put32(0x06054b50);
    // Disk numbers are zero; counts, size and offset are all ones, so readers follow the locator.
    put16(0);
    put16(0);
    put16(0xFFFF);
    put16(0xFFFF);
    put32(0xFFFFFFFF);
    put32(0xFFFFFFFF);
    put16(0);                      // no comment
    // The old end record is dropped, and 56 + 20 + 22 new bytes follow the central directory.
    return zip.left(end) + records;
}

bool PayloadBuilder::writeTo(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(build()) >= 0;
}

QString PayloadBuilder::computedSha2sums() const
{
    // Built from renderedEntries, so it shows the computed text even when a meta/sha2sums was
    // given, since sha2sumsText skips that entry.
    return sha2sumsText(fileContents(renderedEntries()));
}

QString PayloadBuilder::sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

PayloadBuilder::Entry& PayloadBuilder::last()
{
    if (entries.empty())
        qFatal("PayloadBuilder: no entry to modify");
    return entries.back();
}

PayloadBuilder::Entry& PayloadBuilder::putEntry(const QString& name)
{
    // Only the first match counts; later duplicates made by add are left as they are.
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&name](const Entry& entry) { return entry.name == name; });
    if (found != entries.end())
        return *found;
    entries.push_back(Entry{.name = name});
    return entries.back();
}

std::vector<PayloadBuilder::Entry> PayloadBuilder::renderedEntries() const
{
    std::vector<Entry> result = entries;
    quint64 dataSize = 0;
    // The installed size sums data/ files after duplicate names collapse to the later one:
    // "data/a" of 3 bytes and "data/b" of 5 bytes give 8.
    const auto files = fileContents(result);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("data/")))
            dataSize += quint64(it.value().size());
    }
    for (Entry& entry : result) {
        if (entry.metaPackage)
            entry.content = renderMetaPackage(*entry.metaPackage, dataSize).toUtf8();
    }
    return result;
}

std::vector<PayloadBuilder::Entry> PayloadBuilder::finalEntries() const
{
    std::vector<Entry> result = renderedEntries();
    const bool given = std::any_of(result.begin(), result.end(), [](const Entry& entry) {
        return entry.name == QLatin1String("meta/sha2sums");
    });
    if (computeSha2sums && !given)
        result.insert(result.begin(), Entry{.name = QStringLiteral("meta/sha2sums"),
                                            .content = sha2sumsText(fileContents(result)).toUtf8()});
    return result;
}

QString PayloadBuilder::sha2sumsText(const QMap<QString, QByteArray>& files)
{
    QString text;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // The sha2sums entry is skipped, so a given one never hashes its own content.
        if (it.key() != QLatin1String("meta/sha2sums"))
            text += it.key() + QStringLiteral(": ") + sha256Hex(it.value()) + QLatin1Char('\n');
    }
    return text;
}

QMap<QString, QByteArray> PayloadBuilder::fileContents(const std::vector<Entry>& list)
{
    QMap<QString, QByteArray> files;
    for (const Entry& entry : list) {
        // Folders are left out, while symlinks count with their target as content.
        if (entry.kind != Kind::Folder)
            files.insert(entry.name, entry.content);
    }
    return files;
}

QString PayloadBuilder::renderMetaPackage(const MetaPackage& description, quint64 dataSize)
{
    QStringList lines{
        QStringLiteral("Name: ") + description.name,
        QStringLiteral("Version: ") + description.version,
        QStringLiteral("Architecture: ") + description.architecture,
        QStringLiteral("Title[en]: ") + (description.title.isEmpty() ? description.name : description.title),
        QStringLiteral("Maintainers: ") + description.maintainers,
        QStringLiteral("Installed-Size: ") + QString::number(description.installedSize.value_or(dataSize)),
    };
    lines += description.extraLines;
    // Every line, extra lines included, ends in a newline, in the order given.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace zentor::test
