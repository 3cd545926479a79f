/*
 * Drives the package container reader from in-memory bytes and real files, checking that open()
 * accepts or refuses each container layout with the exact message and code, records where each
 * entry sits and what the signature holds, and vets the device it is given. A PackageFile is built
 * on a device and open() is called first. signature(), entryOffsets(), entrySizes() and
 * readPayload() are consulted only after open() succeeds.
 */
#include "package/package_file.h"

#include "package_printers.h"
#include "packages/package_builder.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor {
namespace {

using test::PackageBuilder;
using test::PayloadBuilder;

// Returns only open()'s verdict. The buffer lives just for this call, so callers cannot ask the
// reader anything afterwards.
std::optional<PackageFile::Error> openBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return PackageFile(&buffer).open();
}

// A builder with nothing set yields a bare header. The offsets checked below put the first entry
// at byte 16, so the header is 16 bytes and the 10-, 11- and 12-byte slices all cut it short.
QByteArray validHeader()
{
    return PackageBuilder().build();
}

// The table pins the order of checks as well as the messages. A 15-byte file with major 2 reports
// incompleteness, so length is checked before version. An unknown type whose size runs past the
// end reports corruption, so sizes come before types. Only the first nine tag bytes are compared.
// Majors 2 and 4 are refused while any minor passes. Declared sizes 0 and 7 fail because an
// entry's size counts its own 8-byte head.
TEST(PackageFile, ContainerShapesAndTheirMessages)
{
    const QByteArray zip = "not even a zip";
    struct Case {
        const char* shape;
        QByteArray bytes;
        const char* message;  // nullptr: opens
    };
    const Case cases[] = {
        {.shape = "header only", .bytes = validHeader(), .message = nullptr},
        {.shape = "tenth tag byte not NUL", .bytes = PackageBuilder().formatTag("zentor_10X").build(),
         .message = nullptr},
        {.shape = "any minor version", .bytes = PackageBuilder().version(3, 250).build(), .message = nullptr},
        {.shape = "tag differs", .bytes = PackageBuilder().formatTag(QByteArray("zentor_11\0", 10)).build(),
         .message = "Invalid format tag"},
        {.shape = "tag case differs", .bytes = PackageBuilder().formatTag(QByteArray("Zentor_10\0", 10)).build(),
         .message = "Invalid format tag"},
        {.shape = "shorter than the tag", .bytes = "zent", .message = "Invalid format tag"},
        {.shape = "empty file", .bytes = "", .message = "Invalid format tag"},
        {.shape = "10 bytes", .bytes = validHeader().left(10), .message = "Not enougth bytes to read major version"},
        {.shape = "11 bytes", .bytes = validHeader().left(11), .message = "Not enougth bytes to read minor version"},
        {.shape = "12 bytes", .bytes = validHeader().left(12), .message = "The file is incomplete"},
        {.shape = "15 bytes, wrong major", .bytes = PackageBuilder().version(2, 0).build().left(15),
         .message = "The file is incomplete"},
        {.shape = "major 2", .bytes = PackageBuilder().version(2, 0).build(),
         .message = "The format version is not supported"},
        {.shape = "major 4", .bytes = PackageBuilder().version(4, 0).build(),
         .message = "The format version is not supported"},
        {.shape = "payload and signature", .bytes = PackageBuilder().payload(zip).signatureBytes("sig").build(),
         .message = nullptr},
        {.shape = "payload without signature", .bytes = PackageBuilder().payload(zip).build(), .message = nullptr},
        {.shape = "empty entries", .bytes = PackageBuilder().payload("").signatureBytes("").build(),
         .message = nullptr},
        {.shape = "signature first", .bytes = PackageBuilder().signatureBytes("sig").payload(zip).build(),
         .message = "Unknown bytes after the digital signature entry"},
        {.shape = "two payloads", .bytes = PackageBuilder().payload(zip).payload(zip).build(),
         .message = "Duplicate entry type found"},
        {.shape = "two signatures",
         .bytes = PackageBuilder().payload(zip).signatureBytes("a").signatureBytes("b").build(),
         .message = "Duplicate entry type found"},
        {.shape = "unknown type", .bytes = PackageBuilder().payload(zip).entry(0x0204, "x").build(),
         .message = "Unknown entry type found"},
        {.shape = "size beyond the file", .bytes = PackageBuilder().payload(zip).declaredSize(1000).build(),
         .message = "The package is corrupted"},
        {.shape = "unknown type, size beyond the file",
         .bytes = PackageBuilder().entry(0x0204, "x").declaredSize(1000).build(),
         .message = "The package is corrupted"},
        {.shape = "size 0", .bytes = PackageBuilder().payload("").declaredSize(0).build(),
         .message = "The package is corrupted"},
        {.shape = "size 7", .bytes = PackageBuilder().payload("").declaredSize(7).build(),
         .message = "The package is corrupted"},
        {.shape = "one stray byte", .bytes = PackageBuilder().payload(zip).trailing("x").build(),
         .message = "The package is corrupted"},
        {.shape = "seven stray bytes", .bytes = PackageBuilder().payload(zip).trailing("1234567").build(),
         .message = "The package is corrupted"},
        {.shape = "stray bytes after a header", .bytes = PackageBuilder().trailing("abc").build(),
         .message = "The package is corrupted"},
        {.shape = "signature too large",
         .bytes =
             PackageBuilder().payload(zip).signatureBytes(QByteArray(PackageFile::maxSignatureSize + 1, 's')).build(),
         .message = "The signature entry is too large"},
        {.shape = "signature at its size limit",
         .bytes = PackageBuilder().payload(zip).signatureBytes(QByteArray(PackageFile::maxSignatureSize, 's')).build(),
         .message = nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const auto error = openBytes(c.bytes);
        if (!c.message) {
            // gtest builds the streamed message only when the expectation fails, which is exactly
            // when error holds a value, so this dereference never touches an empty optional.
            EXPECT_FALSE(error) << error->message.toStdString();
            continue;
        }
        // ASSERT ends the whole test if open() wrongly succeeds, so the lines below never
        // dereference an empty optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message.toStdString(), c.message);
        // Only a bad format tag carries code 1; truncation, bad versions and corrupt entries all
        // carry 0.
        EXPECT_EQ(error->code, QByteArray(c.message) == "Invalid format tag" ? 1 : 0);
    }
}

// Offsets and sizes include each entry's 8-byte head. With an n-byte payload, the payload entry
// starts at 16 and spans 8 + n, and the signature follows at 16 + 8 + n spanning 8 + 15 for
// "signature bytes". signature() returns the data without the head.
TEST(PackageFile, RecordsEntryPositionsAndTheSignature)
{
    const QByteArray zip = PayloadBuilder().add("data/InstallDirectory/a", "a").build();
    QBuffer buffer;
    buffer.setData(PackageBuilder().payload(zip).signatureBytes("signature bytes").build());
    PackageFile package(&buffer);
    ASSERT_EQ(package.open(), std::nullopt);
    EXPECT_EQ(package.signature(), QByteArray("signature bytes"));
    using Type = PackageFile::EntryType;
    EXPECT_EQ(package.entryOffsets().value(Type::Payload), 16);
    EXPECT_EQ(package.entrySizes().value(Type::Payload), 8 + zip.size());
    EXPECT_EQ(package.entryOffsets().value(Type::RsaSignature), 16 + 8 + zip.size());
    EXPECT_EQ(package.entrySizes().value(Type::RsaSignature), 8 + 15);
}

// A header with no entries opens fine. The missing payload shows only when readPayload() is
// called, as an error rather than an empty result.
TEST(PackageFile, WithoutEntriesThereIsNoSignatureAndNoPayload)
{
    QBuffer buffer;
    buffer.setData(validHeader());
    PackageFile package(&buffer);
    ASSERT_EQ(package.open(), std::nullopt);
    EXPECT_FALSE(package.signature());
    EXPECT_TRUE(package.entryOffsets().isEmpty());
    const auto payload = package.readPayload(PackageFile::PayloadFiles::All);
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().message, "No payload entry in the file");
}

// A device that can only be read front to back.
class SequentialDevice : public QBuffer {
public:
    // Reporting sequential while keeping QBuffer's data lets a valid header reach the seekability
    // check.
    bool isSequential() const override { return true; }
};

// The write-only file is already open when handed over, and the reader refuses it as unreadable
// instead of reopening it for reading.
TEST(PackageFile, ChecksTheDevice)
{
    EXPECT_EQ(PackageFile(nullptr).open()->message, "Invalid device ptr");

    QTemporaryDir dir;
    QFile missing(dir.filePath("missing.zentor"));
    EXPECT_EQ(PackageFile(&missing).open()->message, "Can't open device");

    QFile writeOnly(dir.filePath("write-only.zentor"));
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    EXPECT_EQ(PackageFile(&writeOnly).open()->message, "Device not readable");

    SequentialDevice sequential;
    sequential.setData(validHeader());
    EXPECT_EQ(PackageFile(&sequential).open()->message, "Device not seekable");
}

// The file is closed when handed over; open() opens it itself and leaves it open after returning.
TEST(PackageFile, OpensAClosedFileItself)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sample_1.0.0_any.zentor");
    ASSERT_TRUE(PackageBuilder().payload(PayloadBuilder().add("meta/x", "x")).signatureBytes("s").writeTo(path));
    QFile file(path);
    PackageFile package(&file);
    ASSERT_EQ(package.open(), std::nullopt);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(package.signature(), QByteArray("s"));
}

} // namespace
} // namespace zentor
