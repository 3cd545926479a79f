/*
 * Checks the test package builders. It covers the signature PackageBuilder appends after the
 * payload, the zip entries PayloadBuilder writes even when they are malformed, and the checksums
 * it computes from a directory tree. verifySha512 checks signatures on its own with OpenSSL, so
 * signing is not judged by the builder's own code.
 */
#include "packages/package_builder.h"
#include "packages/rsa_keys.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {

// Reads the PEM public key from memory and verifies an RSA SHA-512 signature over data. Returns
// false when the key does not parse or either call does not return 1. The frees run on every path,
// and the OpenSSL free functions accept null.
bool verifySha512(const QByteArray& publicPem, const QByteArray& data, const QByteArray& signature)
{
    BIO* bio = BIO_new_mem_buf(publicPem.constData(), int(publicPem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool verified =
        key && EVP_DigestVerifyInit(context, nullptr, EVP_sha512(), nullptr, key) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size()))
               == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    BIO_free(bio);
    return verified;
}

TEST(PackageBuilder, SignsTheRangeUpToTheEndOfThePayloadEntry)
{
    const RsaKeyPair keys = generateRsaKeyPair();
    EXPECT_TRUE(keys.publicPem.startsWith("-----BEGIN PUBLIC KEY-----"));
    const QByteArray zip = PayloadBuilder().metaPackage(MetaPackage{}).build();
    const QByteArray file = PackageBuilder().payload(zip).signature(keys.privatePem).build();

    // The signed range is 16 and 8 bytes ahead of the zip, then the zip itself: a 1000-byte zip
    // ends it at 1024, and the signature begins 8 bytes after that.
    const int signedEnd = 16 + 8 + zip.size();
    const QByteArray signature = file.mid(signedEnd + 8);
    EXPECT_EQ(signature.size(), 256);
    EXPECT_TRUE(verifySha512(keys.publicPem, file.left(signedEnd), signature));

    QByteArray tampered = file.left(signedEnd);
    // Flipping one bit of byte 20, inside the signed range, must break verification, and so must
    // checking with a freshly generated key.
    tampered[20] = char(tampered[20] ^ 1);
    EXPECT_FALSE(verifySha512(keys.publicPem, tampered, signature));
    EXPECT_FALSE(verifySha512(generateRsaKeyPair().publicPem, file.left(signedEnd), signature));
}

TEST(PackageBuilder, WritesBadEntryShapesAsAsked)
{
    QBuffer buffer;
    buffer.setData(PayloadBuilder()
                       .withoutSha2sums()
                       .folder("data/")
                       .add("data/InstallDirectory/a", "1")
                       .add("data/InstallDirectory/a", "2")
                       .add("DATA/installdirectory/A", "3")
                       .add("data/../../escape", "4")
                       .symlinkEntry("data/InstallDirectory/link", "/etc/passwd")
                       .build());
    // Reading back through QuaZip shows the entries as stored: duplicates, a case-variant name, a
    // path climbing out with "..", and a symlink.
    QuaZip zip(&buffer);
    zip.setFileNameCodec("UTF-8");
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    QStringList names;
    QuaZipFileInfo64 info;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        ASSERT_TRUE(zip.getCurrentFileInfo(&info));
        names << info.name;
        // The Unix file mode sits in the upper 16 bits of a zip entry's external attributes;
        // S_ISLNK, S_ISDIR and S_ISREG test its type bits.
        const quint32 mode = info.externalAttr >> 16;
        if (info.name == "data/InstallDirectory/link")
            EXPECT_TRUE(S_ISLNK(mode));
        else if (info.name == "data/")
            EXPECT_TRUE(S_ISDIR(mode));
        else
            EXPECT_TRUE(S_ISREG(mode)) << info.name.toStdString();
    }
    // Order and duplicates are kept, and withoutSha2sums leaves no meta/sha2sums entry among them.
    EXPECT_EQ(names, (QStringList{"data/", "data/InstallDirectory/a", "data/InstallDirectory/a",
                                  "DATA/installdirectory/A", "data/../../escape", "data/InstallDirectory/link"}));
}

TEST(PackageBuilder, BuildsFromATreeWithComputedChecksums)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("data/InstallDirectory/bin"));
    QFile file(dir.filePath("data/InstallDirectory/bin/tool.exe"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MZ");
    file.close();

    const auto payload = PayloadBuilder().fromTree(dir.path()).metaPackage(MetaPackage{.name = "tool"});
    // computedSha2sums gives one "path: sha256hex" line per entry. It covers the tree's file and
    // meta/package but not the sha2sums entry itself.
    const QString sums = payload.computedSha2sums();
    EXPECT_TRUE(sums.contains("data/InstallDirectory/bin/tool.exe: " + PayloadBuilder::sha256Hex("MZ") + "\n"));
    EXPECT_TRUE(sums.contains("meta/package: "));
    EXPECT_FALSE(sums.contains("meta/sha2sums"));
    // fileName joins name, version and architecture with underscores and adds the .zentor suffix.
    EXPECT_EQ(PackageBuilder::fileName("tool", "1.0", "win32-release-amd64"), "tool_1.0_win32-release-amd64.zentor");
}

} // namespace
} // namespace zentor::test
