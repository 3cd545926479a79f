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

std::optional<PackageFile::Error> openBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return PackageFile(&buffer).open();
}

QByteArray validHeader()
{
    return PackageBuilder().build();
}

TEST(PackageFile, ContainerShapesAndTheirMessages)
{
    const QByteArray zip = "not even a zip";
    struct Case {
        const char* shape;
        QByteArray bytes;
        const char* message;  // nullptr: opens
    };
    const Case cases[] = {
        {"header only", validHeader(), nullptr},
        {"tenth tag byte not NUL", PackageBuilder().formatTag("zentor_10X").build(), nullptr},
        {"any minor version", PackageBuilder().version(3, 250).build(), nullptr},
        {"tag differs", PackageBuilder().formatTag(QByteArray("zentor_11\0", 10)).build(), "Invalid format tag"},
        {"tag case differs", PackageBuilder().formatTag(QByteArray("Zentor_10\0", 10)).build(), "Invalid format tag"},
        {"shorter than the tag", "zent", "Invalid format tag"},
        {"empty file", "", "Invalid format tag"},
        {"10 bytes", validHeader().left(10), "Not enougth bytes to read major version"},
        {"11 bytes", validHeader().left(11), "Not enougth bytes to read minor version"},
        {"12 bytes", validHeader().left(12), "The file is incomplete"},
        {"15 bytes, wrong major", PackageBuilder().version(2, 0).build().left(15), "The file is incomplete"},
        {"major 2", PackageBuilder().version(2, 0).build(), "The format version is not supported"},
        {"major 4", PackageBuilder().version(4, 0).build(), "The format version is not supported"},
        {"payload and signature", PackageBuilder().payload(zip).signatureBytes("sig").build(), nullptr},
        {"payload without signature", PackageBuilder().payload(zip).build(), nullptr},
        {"empty entries", PackageBuilder().payload("").signatureBytes("").build(), nullptr},
        {"signature first", PackageBuilder().signatureBytes("sig").payload(zip).build(),
         "Unknown bytes after the digital signature entry"},
        {"two payloads", PackageBuilder().payload(zip).payload(zip).build(), "Duplicate entry type found"},
        {"two signatures", PackageBuilder().payload(zip).signatureBytes("a").signatureBytes("b").build(),
         "Duplicate entry type found"},
        {"unknown type", PackageBuilder().payload(zip).entry(0x0204, "x").build(), "Unknown entry type found"},
        {"size beyond the file", PackageBuilder().payload(zip).declaredSize(1000).build(), "The package is corrupted"},
        {"unknown type, size beyond the file", PackageBuilder().entry(0x0204, "x").declaredSize(1000).build(),
         "The package is corrupted"},
        {"size 0", PackageBuilder().payload("").declaredSize(0).build(), "The package is corrupted"},
        {"size 7", PackageBuilder().payload("").declaredSize(7).build(), "The package is corrupted"},
        {"one stray byte", PackageBuilder().payload(zip).trailing("x").build(), "The package is corrupted"},
        {"seven stray bytes", PackageBuilder().payload(zip).trailing("1234567").build(), "The package is corrupted"},
        {"stray bytes after a header", PackageBuilder().trailing("abc").build(), "The package is corrupted"},
        {"signature too large",
         PackageBuilder().payload(zip).signatureBytes(QByteArray(PackageFile::maxSignatureSize + 1, 's')).build(),
         "The signature entry is too large"},
        {"signature at its size limit",
         PackageBuilder().payload(zip).signatureBytes(QByteArray(PackageFile::maxSignatureSize, 's')).build(),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const auto error = openBytes(c.bytes);
        if (!c.message) {
            EXPECT_FALSE(error) << error->message.toStdString();
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message.toStdString(), c.message);
        EXPECT_EQ(error->code, QByteArray(c.message) == "Invalid format tag" ? 1 : 0);
    }
}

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
    bool isSequential() const override { return true; }
};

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
