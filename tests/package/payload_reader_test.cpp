/*
 * Builds zip payloads with PayloadBuilder, wraps each in a package with a 256-byte signature, and
 * checks what readPayload() reports. That covers per-file SHA-256 digests and sizes, the summed
 * data and total sizes, the parsed meta files, the names of entries flagged as links, and the
 * refusal of damaged, oversized or malformed archives. Many cases run twice, once with
 * PayloadFiles::All, which digests every entry, and once with PayloadFiles::MetaOnly, which reads
 * just the meta files yet must agree with the full read on what both return. Failures are compared
 * as message strings through errorOf().
 */
#include "package/package_file.h"
#include "package/payload_reader.h"

#include "package_printers.h"
#include "packages/package_builder.h"
#include "qt_printers.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <limits>

#include <gtest/gtest.h>

namespace zentor {
namespace {

using test::MetaPackage;
using test::PackageBuilder;
using test::PayloadBuilder;

using PayloadFiles = PackageFile::PayloadFiles;

// The container is opened first and its error is passed on unchanged, so a case can fail at the
// container before the payload is looked at.
std::expected<PayloadContents, PackageFile::Error> read(const PayloadBuilder& payload,
                                                        PayloadFiles files = PayloadFiles::All)
{
    QBuffer buffer;
    buffer.setData(PackageBuilder().payload(payload).signatureBytes(QByteArray(256, 's')).build());
    PackageFile package(&buffer);
    if (auto error = package.open())
        return std::unexpected(*error);
    return package.readPayload(files);
}

// Collapsing success to a fixed string lets one EXPECT_EQ cover both outcomes and print the
// message when a read fails unexpectedly.
QString errorOf(const std::expected<PayloadContents, PackageFile::Error>& result)
{
    return result ? QStringLiteral("<success>") : result.error().message;
}

// Raw 32-byte digest, not hex, matching what the reader stores per file and what it decodes
// sha2sums lines into.
QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// Keys come out sorted by path and folder entries get none. dataSize sums only files under data/:
// here 3 * 65536 + 17 + 6 for "umlaut" = 196631. totalSize adds the meta files and the 3-byte
// scripts/x. The ü name must come back intact as a key.
TEST(PayloadReader, DigestsEveryFileAndSumsTheSizes)
{
    const QByteArray big(3 * 64 * 1024 + 17, 'b');  // several read chunks
    const auto result = read(PayloadBuilder()
                                 .metaPackage(MetaPackage{.name = "foo", .version = "2.0"})
                                 .folder("data/")
                                 .folder("data/InstallDirectory/")
                                 .dataFile("InstallDirectory/big.bin", big)
                                 .dataFile("WindowsDevicesMetadata/ü.txt", "umlaut")
                                 .add("scripts/x", "xyz"));
    ASSERT_TRUE(result) << errorOf(result).toStdString();

    const QStringList expectedPaths{"data/InstallDirectory/big.bin", "data/WindowsDevicesMetadata/ü.txt",
                                    "meta/package", "meta/sha2sums", "scripts/x"};
    EXPECT_EQ(result->files.keys(), expectedPaths);
    const auto& digest = result->files.value("data/InstallDirectory/big.bin");
    EXPECT_EQ(digest.path, "data/InstallDirectory/big.bin");
    EXPECT_EQ(digest.sha256, sha256(big));
    EXPECT_EQ(digest.size, big.size());

    const qint64 dataSize = big.size() + 6;
    EXPECT_EQ(result->dataSize, dataSize);
    // The meta file sizes are read back from the result because the builder writes meta/package
    // and meta/sha2sums itself.
    const qint64 metaSize = result->files.value("meta/package").size + result->files.value("meta/sha2sums").size;
    EXPECT_EQ(result->totalSize, dataSize + metaSize + 3);

    EXPECT_EQ(result->properties.name, "foo");
    EXPECT_EQ(result->properties.installedSize, std::optional<quint64>(dataSize));
    // meta/sha2sums lists every file but itself, with its digest.
    EXPECT_EQ(result->sha2sums.size(), 4);
    EXPECT_EQ(result->sha2sums.value("data/InstallDirectory/big.bin"), sha256(big));
    EXPECT_EQ(result->sha2sums.value("meta/package"), result->files.value("meta/package").sha256);
}

TEST(PayloadReader, ParsesTheOptionalMetaFiles)
{
    const auto result = read(PayloadBuilder()
                                 .symlinks(QMap<QString, QString>{{"InstallDirectory/link", "InstallDirectory/a"}})
                                 .actionsJson(R"([{"action": "debug-message", "text": "hi"}])")
                                 .auxiliaryJson(R"({"device-type": "d", "display-name": "Dev", "ids": [{"a": 1}]})"));
    ASSERT_TRUE(result) << errorOf(result).toStdString();
    EXPECT_EQ(result->symlinks, (QMap<QString, QString>{{"InstallDirectory/link", "InstallDirectory/a"}}));
    ASSERT_EQ(result->actions.size(), 1u);
    EXPECT_EQ(std::get<types::DebugMessageAction>(result->actions[0]).text, "hi");
    ASSERT_TRUE(result->auxiliary.deviceInfo);
    EXPECT_EQ(result->auxiliary.deviceInfo->display_name, "Dev");
}

// In All mode meta/package and meta/sha2sums are optional. Without them the properties stay
// default-constructed and the digest map empty, while data files are still digested.
TEST(PayloadReader, AllFilesNeedNoMetaFile)
{
    const auto result = read(PayloadBuilder().withoutSha2sums().dataFile("InstallDirectory/a", "a"));
    ASSERT_TRUE(result) << errorOf(result).toStdString();
    EXPECT_EQ(result->properties, types::PackageProperties());
    EXPECT_TRUE(result->sha2sums.isEmpty());
    EXPECT_EQ(result->files.keys(), QStringList{"data/InstallDirectory/a"});
}

// MetaOnly matches meta file names in any letter case and reports them under lowercase keys, while
// All matches exactly, so "META/Package" is only digested there and never parsed. MetaOnly does
// not digest the data file, yet its single byte "a" still gives dataSize 1.
TEST(PayloadReader, MetaFilesModeReadsOnlyMetaFilesWhateverTheirCase)
{
    const auto payload = PayloadBuilder()
                             .add("META/Package", "Name: foo\n")
                             .sha2sums("")
                             .add("meta/Symlinks", "a: b\n")
                             .dataFile("InstallDirectory/a", "a");
    const auto metaOnly = read(payload, PayloadFiles::MetaOnly);
    ASSERT_TRUE(metaOnly) << errorOf(metaOnly).toStdString();
    EXPECT_EQ(metaOnly->files.keys(), (QStringList{"meta/package", "meta/sha2sums", "meta/symlinks"}));
    EXPECT_EQ(metaOnly->properties.name, "foo");
    EXPECT_EQ(metaOnly->symlinks.value("a"), "b");
    // The sizes still cover the whole archive.
    EXPECT_EQ(metaOnly->dataSize, 1);

    // Reading everything, a name in another letter case is only digested.
    const auto all = read(payload);
    ASSERT_TRUE(all) << errorOf(all).toStdString();
    EXPECT_TRUE(all->files.contains("META/Package"));
    EXPECT_EQ(all->properties.name, "");
    EXPECT_TRUE(all->symlinks.isEmpty());
}

// MetaOnly names the first missing required file, meta/package before meta/sha2sums. With both
// present it succeeds even when the archive has no data files.
TEST(PayloadReader, MetaFilesModeRequiresPackageAndSha2sums)
{
    EXPECT_EQ(errorOf(read(PayloadBuilder().withoutSha2sums().dataFile("InstallDirectory/a", "a"),
                           PayloadFiles::MetaOnly)),
              "Required file does not exists: meta/package");
    EXPECT_EQ(errorOf(read(PayloadBuilder().withoutSha2sums().metaPackage("Name: foo"), PayloadFiles::MetaOnly)),
              "Required file does not exists: meta/sha2sums");
    EXPECT_EQ(errorOf(read(PayloadBuilder().metaPackage("Name: foo"), PayloadFiles::MetaOnly)), "<success>");
}

// Meta files are parsed as they are met in the archive and the first failure ends the read, so
// swapping a bad meta/package and a bad actions.json swaps the message.
TEST(PayloadReader, TheFirstBadMetaFileInArchiveOrderDecides)
{
    const auto badPackageFirst = PayloadBuilder().metaPackage("Name: Foo").actionsJson("{}");
    EXPECT_EQ(errorOf(read(badPackageFirst)), "Invalid package name");
    const auto badActionsFirst = PayloadBuilder().actionsJson("{}").metaPackage("Name: Foo");
    EXPECT_EQ(errorOf(read(badActionsFirst)), "Invalid root item, must be an array.");
    EXPECT_EQ(errorOf(read(PayloadBuilder().auxiliaryJson("[]"))), "Invalid root item, must be an object.");
}

// Both copies count toward dataSize (5 + 7 = 12), but files keeps only the later copy's digest and
// size.
TEST(PayloadReader, TheLaterOfTwoEntriesOfOneNameCounts)
{
    const auto result =
        read(PayloadBuilder().withoutSha2sums().dataFile("InstallDirectory/a", "first").dataFile("InstallDirectory/a", "second!"));
    ASSERT_TRUE(result) << errorOf(result).toStdString();
    EXPECT_EQ(result->files.value("data/InstallDirectory/a").sha256, sha256("second!"));
    EXPECT_EQ(result->files.value("data/InstallDirectory/a").size, 7);
    EXPECT_EQ(result->dataSize, 12);
}

// The meta-file read that installing relies on keeps the same copy of each
// meta file as the read of all files, which verification judges: the later.
TEST(PayloadReader, BothReadsTakeTheLaterOfTwoEntriesOfAMetaFile)
{
    const struct {
        const char* name;
        QByteArray earlier;
        QByteArray later;
    } copies[] = {
        {.name = "meta/package", .earlier = "Name: earlier\n", .later = "Name: later\n"},
        {.name = "meta/sha2sums", .earlier = "earlier: 00\n", .later = "later: ff\n"},
        {.name = "meta/actions.json",
         .earlier = R"([{"action": "debug-message", "text": "earlier"}])",
         .later = R"([{"action": "debug-message", "text": "later"}])"},
        {.name = "meta/symlinks", .earlier = "earlier: x\n", .later = "later: x\n"},
        {.name = "meta/auxiliary.json",
         .earlier = R"({"device-type": "d", "display-name": "earlier", "ids": [{"a": 1}]})",
         .later = R"({"device-type": "d", "display-name": "later", "ids": [{"a": 1}]})"},
    };
    PayloadBuilder payload;
    payload.withoutSha2sums();
    for (const auto& copy : copies)
        payload.add(copy.name, copy.earlier);
    // The data file separates the two rounds, so no earlier copy sits next to its later one in the
    // archive.
    payload.dataFile("InstallDirectory/a", "a");
    for (const auto& copy : copies)
        payload.add(copy.name, copy.later);

    const auto all = read(payload);
    const auto metaOnly = read(payload, PayloadFiles::MetaOnly);
    ASSERT_TRUE(all) << errorOf(all).toStdString();
    ASSERT_TRUE(metaOnly) << errorOf(metaOnly).toStdString();
    EXPECT_EQ(metaOnly->properties.name, "later");
    // The later sha2sums replaces the earlier one whole; its keys are not merged with the earlier
    // copy's.
    EXPECT_EQ(metaOnly->sha2sums.keys(), QStringList{"later"});
    ASSERT_EQ(metaOnly->actions.size(), 1u);
    EXPECT_EQ(std::get<types::DebugMessageAction>(metaOnly->actions[0]).text, "later");
    EXPECT_EQ(metaOnly->symlinks.keys(), QStringList{"later"});
    ASSERT_TRUE(metaOnly->auxiliary.deviceInfo);
    EXPECT_EQ(metaOnly->auxiliary.deviceInfo->display_name, "later");

    // Besides picking the later copy, both modes must yield identical parsed results and identical
    // digest records for every meta file.
    EXPECT_EQ(metaOnly->properties, all->properties);
    EXPECT_EQ(metaOnly->sha2sums, all->sha2sums);
    EXPECT_EQ(metaOnly->actions, all->actions);
    EXPECT_EQ(metaOnly->symlinks, all->symlinks);
    EXPECT_EQ(metaOnly->auxiliary, all->auxiliary);
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        EXPECT_EQ(metaOnly->files.value(copy.name), all->files.value(copy.name));
        EXPECT_EQ(metaOnly->files.value(copy.name).sha256, sha256(copy.later));
    }
}

// Unpacking an entry flagged as a link would create a link, not a file; a
// later plain entry of the same name does not make the earlier one harmless.
TEST(PayloadReader, NamesTheEntriesFlaggedAsLinks)
{
    const auto result = read(PayloadBuilder()
                                 .withoutSha2sums()
                                 .dataFile("InstallDirectory/plain", "p")
                                 .symlinkEntry("data/InstallDirectory/link", "plain")
                                 .symlinkEntry("data/InstallDirectory/twice", "/etc/passwd")
                                 .dataFile("InstallDirectory/twice", "t"));
    ASSERT_TRUE(result) << errorOf(result).toStdString();
    // "twice" stays in linkEntries although its digest, checked next, comes from the later plain
    // entry "t".
    EXPECT_EQ(result->linkEntries, (QSet<QString>{"data/InstallDirectory/link", "data/InstallDirectory/twice"}));
    EXPECT_EQ(result->files.value("data/InstallDirectory/twice").sha256, sha256("t"));
}

// sha2sums lines must end in a bare "\n" with nothing trailing, though empty lines are skipped.
// symlinks lines may end in "\r\n". Both files refuse a key listed twice and name it.
TEST(PayloadReader, Sha2sumsAndSymlinksLines)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* message;  // nullptr: parses
    };
    const Case cases[] = {
        {.name = "meta/sha2sums", .text = "a: 00ff\n\nb: 0102\n", .message = nullptr},
        {.name = "meta/sha2sums", .text = "a: 00ff\r\n", .message = "Wrong line end at sha2sums file"},
        {.name = "meta/sha2sums", .text = "a: 00ff \n", .message = "Wrong line end at sha2sums file"},
        {.name = "meta/sha2sums", .text = "a: 00\na: ff\n", .message = "Key a listed several times in sha2sums file"},
        {.name = "meta/symlinks", .text = "l: t\r\nm: u\r\n", .message = nullptr},
        {.name = "meta/symlinks", .text = "l: t\nl: u\n", .message = "Key l listed several times in symlinks file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto result = read(PayloadBuilder().withoutSha2sums().put(c.name, c.text));
        EXPECT_EQ(errorOf(result).toStdString(), c.message ? c.message : "<success>");
    }

    const auto sums = read(PayloadBuilder().sha2sums("a: 00ff\nab\n"));
    ASSERT_TRUE(sums);
    // Digest text is hex decoded to raw bytes, so "00ff" gives the two bytes 0x00 and 0xff.
    EXPECT_EQ(sums->sha2sums.value("a"), QByteArray("\x00\xff", 2));
    // Without ": " the whole line is both the path and the digest text.
    EXPECT_EQ(sums->sha2sums.value("ab"), QByteArray("\xab", 1));

    const auto links = read(PayloadBuilder().withoutSha2sums().symlinks("l: t\r\nxlink\n"));
    ASSERT_TRUE(links);
    // The "\r" of a "\r\n" ending is kept in the target rather than stripped, so "l: t\r\n" gives
    // "t\r".
    EXPECT_EQ(links->symlinks.value("l"), "t\r");
    EXPECT_EQ(links->symlinks.value("xlink"), "link");
}

// A link path or target longer than any the file system takes is refused
// before anything checks it; one of the longest length is read. The
// meta-file read, which installing checks the links from again, refuses the
// same.
TEST(PayloadReader, RefusesSymlinkPathsLongerThanTheBound)
{
    // The expected messages spell out 4096 while the texts are sized from maxLinkPathLength, so
    // these cases agree only while that bound is 4096.
    constexpr int longest = PayloadReader::maxLinkPathLength;
    const struct {
        const char* name;
        QString text;
        QString message;  // empty: read
    } cases[] = {
        {.name = "longest path and target", .text = QString(longest, 'l') + ": " + QString(longest, 't'), .message = {}},
        {.name = "path too long",
         .text = QString(longest + 1, 'l') + ": t",
         .message = "Symlink path is longer than 4096 characters in symlinks file: " + QString(64, 'l') + "..."},
        {.name = "target too long",
         .text = "l: " + QString(longest + 1, 't'),
         .message = "Target of symlink l is longer than 4096 characters in symlinks file"},
        {.name = "a line of backslashes",
         .text = QString(17392, '\\'),
         .message = "Symlink path is longer than 4096 characters in symlinks file: " + QString(64, '\\') + "..."},
    };
    // An over-long path is quoted only as its first 64 characters followed by "...". An over-long
    // target is reported by its link path instead. A line of backslashes with no ": " is judged as
    // one over-long path.
    for (const auto& c : cases) {
        for (const PayloadFiles files : {PayloadFiles::All, PayloadFiles::MetaOnly}) {
            SCOPED_TRACE(std::string(c.name) + (files == PayloadFiles::All ? ", all files" : ", meta files only"));
            // meta/package is added because MetaOnly requires it; meta/sha2sums comes from the
            // builder's default.
            const auto result = read(PayloadBuilder().metaPackage("Name: foo\n").symlinks(c.text + "\n"), files);
            EXPECT_EQ(errorOf(result), c.message.isEmpty() ? QStringLiteral("<success>") : c.message);
        }
    }
}

// Each kind of damage must end the read with an error rather than a short or wrong digest.
// Compressed entries fail with the zip library's code quoted verbatim in the message, while stored
// truncation is caught by the size check.
TEST(PayloadReader, DamagedEntriesFailInsteadOfReadingShort)
{
    struct Case {
        const char* damage;
        PayloadBuilder payload;
        const char* message;
    };
    const QByteArray content(100000, 'c');
    const Case cases[] = {
        {.damage = "bad CRC", .payload = PayloadBuilder().dataFile("InstallDirectory/x", content).corruptCrc(),
         .message = "Zip error occured: -105"},
        {.damage = "bad CRC, stored",
         .payload = PayloadBuilder().dataFile("InstallDirectory/x", content).stored().corruptCrc(),
         .message = "Zip error occured: -105"},
        {.damage = "bad deflate data",
         .payload = PayloadBuilder().dataFile("InstallDirectory/x", content).corruptDeflate(),
         .message = "Zip error occured: -3"},
        {.damage = "truncated", .payload = PayloadBuilder().dataFile("InstallDirectory/x", content).truncate(),
         .message = "Zip error occured: -5"},
        // Stored data that ends early reads as a clean end of file; only the
        // declared size shows the loss.
        {.damage = "truncated, stored",
         .payload = PayloadBuilder().dataFile("InstallDirectory/x", content).stored().truncate(),
         .message = "Corrupted file inside payload: data/InstallDirectory/x"},
        {.damage = "truncated meta file",
         .payload = PayloadBuilder().metaPackage("Name: foo\nVersion: 1.0\n").stored().truncate(),
         .message = "Corrupted file inside payload: meta/package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        EXPECT_EQ(errorOf(read(c.payload)).toStdString(), c.message);
    }
    // The meta-file read checks its entries the same way.
    EXPECT_EQ(errorOf(read(PayloadBuilder().metaPackage("Name: foo").corruptCrc(), PayloadFiles::MetaOnly)),
              "Zip error occured: -105");
}

// Container open() accepts any payload bytes, including none. The zip structure is judged only by
// readPayload(), and bytes that merely begin with "PK" are refused like empty ones.
TEST(PayloadReader, RefusesPayloadsThatAreNoZipArchive)
{
    for (const QByteArray& payload : {QByteArray(), QByteArray("PK not really")}) {
        QBuffer buffer;
        buffer.setData(PackageBuilder().payload(payload).build());
        PackageFile package(&buffer);
        ASSERT_EQ(package.open(), std::nullopt);
        const auto result = package.readPayload(PackageFile::PayloadFiles::All);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "Can't open zip archive");
    }
}

// QuaZip's own name getter reads into a 256-byte buffer and fills a longer
// name up with whatever the heap held; names must come whole.
TEST(PayloadReader, KeepsEntryNamesLongerThan256BytesExact)
{
    // "data/InstallDirectory/ü" is 24 UTF-8 bytes, and forty "/folder" of 7 bytes bring it to 304.
    // Cutting at 300 drops 4 ASCII bytes, so the name stays valid UTF-8 at exactly 300 bytes.
    QString longName = QStringLiteral("data/InstallDirectory/ü");
    while (longName.toUtf8().size() < 300)
        longName += QStringLiteral("/folder");
    longName = QString::fromUtf8(longName.toUtf8().left(300));
    ASSERT_EQ(longName.toUtf8().size(), 300);

    const auto payload = PayloadBuilder().metaPackage("Name: foo\n").add(longName, "long").add("scripts/x", "x");
    const auto all = read(payload);
    ASSERT_TRUE(all) << errorOf(all).toStdString();
    EXPECT_EQ(all->files.keys(), (QStringList{longName, "meta/package", "meta/sha2sums", "scripts/x"}));
    EXPECT_EQ(all->sha2sums.keys(), (QStringList{longName, "meta/package", "scripts/x"}));
    // 4 is the length of "long", the only entry under data/; scripts/x and the meta files are not
    // counted.
    EXPECT_EQ(all->dataSize, 4);
    const auto metaOnly = read(payload, PayloadFiles::MetaOnly);
    ASSERT_TRUE(metaOnly) << errorOf(metaOnly).toStdString();
    EXPECT_EQ(metaOnly->dataSize, 4);
}

// The zip64 end records give offsets from the archive's own start, while the
// payload sits behind the container's header.
TEST(PayloadReader, ReadsZip64Archives)
{
    const auto payload =
        PayloadBuilder().metaPackage("Name: foo\n").dataFile("InstallDirectory/a", "abc").zip64EndRecords();
    for (const PayloadFiles files : {PayloadFiles::All, PayloadFiles::MetaOnly}) {
        SCOPED_TRACE(files == PayloadFiles::All ? "all files" : "meta files only");
        const auto result = read(payload, files);
        ASSERT_TRUE(result) << errorOf(result).toStdString();
        EXPECT_EQ(result->properties.name, "foo");
        EXPECT_EQ(result->dataSize, 3);
        // MetaOnly reads properties and sizes from a zip64 archive too, but only All adds the data
        // file to files.
        EXPECT_EQ(result->files.contains("data/InstallDirectory/a"), files == PayloadFiles::All);
    }
}

// A zip64 record may declare any 64-bit size: one that is no non-negative
// 64-bit number, or that carries a sum past the largest one, is refused
// rather than wrapping the sums round; sizes that fit are summed.
TEST(PayloadReader, RefusesDeclaredSizesThatOverflowTheSums)
{
    // half is 2^62 and top is 2^63 - 1, the largest qint64. Declared sizes 2^63 and 2^64 - 1 do
    // not fit, so the folder carrying either is refused. Two halves sum to 2^63, one past top, so
    // the second folder is blamed. Two quarters sum to 2^62, which fits and becomes dataSize.
    constexpr quint64 half = quint64(1) << 62;
    constexpr quint64 top = quint64(std::numeric_limits<qint64>::max());
    const struct {
        const char* name;
        PayloadBuilder payload;
        QString error;
        qint64 dataSize = 0;
    } cases[] = {
        {.name = "uncompressed 2^63",
         .payload = PayloadBuilder().metaPackage("Name: foo\n").folder("data/big/").declaredSizes(0, top + 1),
         .error = "Invalid package structure at data/big/"},
        {.name = "compressed 2^64 - 1",
         .payload = PayloadBuilder().metaPackage("Name: foo\n").folder("data/big/").declaredSizes(~quint64(0), 0),
         .error = "Invalid package structure at data/big/"},
        {.name = "a sum past 2^63 - 1",
         .payload = PayloadBuilder()
                        .metaPackage("Name: foo\n")
                        .folder("data/a/").declaredSizes(0, half)
                        .folder("data/b/").declaredSizes(0, half),
         .error = "Invalid package structure at data/b/"},
        {.name = "a sum that fits",
         .payload = PayloadBuilder()
                        .metaPackage("Name: foo\n")
                        .folder("data/a/").declaredSizes(0, half / 2)
                        .folder("data/b/").declaredSizes(0, half / 2),
         .error = "<success>",
         .dataSize = qint64(half)},
    };
    for (const auto& each : cases) {
        for (const PayloadFiles files : {PayloadFiles::All, PayloadFiles::MetaOnly}) {
            SCOPED_TRACE(std::string(each.name) + (files == PayloadFiles::All ? ", all files" : ", meta files only"));
            const auto result = read(each.payload, files);
            EXPECT_EQ(errorOf(result), each.error);
            // dataSize is compared only on success, since a refused read holds no value.
            if (result) {
                EXPECT_EQ(result->dataSize, each.dataSize);
            }
        }
    }
}

TEST(PayloadReader, ReadsArchivesOfMoreThan65535Entries)
{
    // 65536 is one past the largest count a 16-bit field holds. Names spread over 256 folders of
    // 256, so the last entry, i = 65535, is "255/255" with content "65535".
    constexpr int count = 65536;
    PayloadBuilder payload;
    payload.metaPackage("Name: foo\n");
    for (int i = 0; i < count; ++i)
        payload.dataFile(QStringLiteral("InstallDirectory/%1/%2").arg(i / 256).arg(i % 256), QByteArray::number(i));
    const auto result = read(payload);
    ASSERT_TRUE(result) << errorOf(result).toStdString();
    // files holds every data file plus meta/package and meta/sha2sums, hence count + 2.
    EXPECT_EQ(result->files.size(), count + 2);
    EXPECT_EQ(result->files.value("data/InstallDirectory/255/255").sha256, sha256(QByteArray::number(count - 1)));
}

TEST(PayloadReader, RefusesAMetaFileTooLargeToHold)
{
    // A file of newlines would fail as JSON, so getting the size message shows the size is checked
    // before any parsing.
    const QByteArray huge(PayloadReader::maxMetaFileSize + 1, '\n');
    EXPECT_EQ(errorOf(read(PayloadBuilder().withoutSha2sums().actionsJson(huge))),
              "Meta file is too large: meta/actions.json");
}

} // namespace
} // namespace zentor
