/*
 * Builds a signed test package in two passes. writePayload streams the planned files into a
 * temporary zip through QuaZip, hashing each entry while its chunks are generated. writeContainer
 * then copies that zip behind a fixed header into the package file, feeding every copied byte to
 * an SHA-512 signature that it appends as the last entry. Failures throw std::runtime_error
 * through require, and the temporary zip is deleted once the container is written.
 */
#include "large_package_writer.h"

#include <QFile>
#include <QtEndian>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <array>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

constexpr qint64 megabyte = 1024 * 1024;
constexpr qint64 chunkSize = 256 * 1024;

// Deleter overloads, so the one Owned alias frees each OpenSSL type with its own free function
// when the unique_ptr goes out of scope.
struct Free {
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

template <typename T>
using Owned = std::unique_ptr<T, Free>;

// Turns every failed step into a std::runtime_error carrying the message, so the helpers below
// need no error returns.
void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Fills chunks with random bytes or with text made of a small vocabulary.
class ContentGenerator {
public:
    explicit ContentGenerator(quint64 seed) : random(seed) {}

    // Random mode fills whole 8-byte words only, so in a last chunk whose size is not a multiple
    // of 8 the trailing bytes keep their earlier content. Text mode cuts the last word off at the
    // chunk's end.
    void fill(QByteArray& chunk, bool textLike)
    {
        if (!textLike) {
            auto* words = reinterpret_cast<quint64*>(chunk.data());
            for (int i = 0; i < chunk.size() / int(sizeof(quint64)); ++i)
                words[i] = random();
            return;
        }
        static const std::array<const char*, 16> vocabulary{
            "package ", "device ", "driver ", "install ", "the ", "of ", "signed ", "version ",
            "cooler ", "pump ", "radiator ", "firmware ", "update ", "\n", "42 ", "settings "};
        int position = 0;
        while (position < chunk.size()) {
            const char* word = vocabulary[random() % vocabulary.size()];
            for (const char* c = word; *c && position < chunk.size(); ++c)
                chunk[position++] = *c;
        }
    }

private:
    // Seeded once, so the same seed yields the same bytes in every run, continuing across all
    // files drawn from this generator.
    std::mt19937_64 random;
};

struct DataFile {
    QString path;
    qint64 size;
    bool textLike;
};

// A third in one large file, a third in 4 MiB files, a third in small files
// of up to 64 KiB.
std::vector<DataFile> planFiles(qint64 totalBytes)
{
    std::vector<DataFile> files;
    // A fixed seed, so the small files' sizes are the same for every call with the same total.
    std::mt19937_64 random(7);
    // For 300 MiB, third is 100 MiB. That gives one 100 MiB random file and 25 medium files of 4
    // MiB, alternating text and random and starting with text. Small files of 1 to 65,536 bytes
    // follow until another 100 MiB. The last medium and small file are each cut to land exactly on
    // third, and up to two bytes lost to the integer division are dropped.
    const qint64 third = totalBytes / 3;
    files.push_back({QStringLiteral("data/InstallDirectory/large/archive.bin"), third, false});
    for (qint64 done = 0, index = 0; done < third; done += 4 * megabyte, ++index)
        files.push_back({QStringLiteral("data/InstallDirectory/medium/file%1.dat").arg(index),
                         std::min(4 * megabyte, third - done), index % 2 == 0});
    for (qint64 done = 0, index = 0; done < third; ++index) {
        const qint64 size = std::min<qint64>(1 + qint64(random() % (64 * 1024)), third - done);
        // Puts a hundred small files in each numbered directory.
        files.push_back({QStringLiteral("data/InstallDirectory/small/%1/item%2.txt").arg(index / 100).arg(index),
                         size, index % 2 == 1});
        done += size;
    }
    return files;
}

QByteArray writeEntry(QuaZip& zip, const QString& name, qint64 size, bool textLike, ContentGenerator& generator)
{
    QuaZipFile file(&zip);
    require(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)), "opening a zip entry for writing failed");
    Owned<EVP_MD_CTX> digest(EVP_MD_CTX_new());
    EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    QByteArray chunk(int(chunkSize), '\0');
    // The chunk buffer is reused and only the last one is shrunk to the bytes still due, so
    // exactly the bytes written are hashed.
    for (qint64 written = 0; written < size; written += chunk.size()) {
        chunk.resize(int(std::min(chunkSize, size - written)));
        generator.fill(chunk, textLike);
        require(file.write(chunk) == chunk.size(), "writing a zip entry failed");
        EVP_DigestUpdate(digest.get(), chunk.constData(), size_t(chunk.size()));
    }
    file.close();
    require(file.getZipError() == ZIP_OK, "closing a zip entry failed");
    QByteArray sha256(32, '\0');
    // Returns the 32 raw digest bytes, which writePayload hex-encodes.
    EVP_DigestFinal_ex(digest.get(), reinterpret_cast<unsigned char*>(sha256.data()), nullptr);
    return sha256;
}

void writeSmallEntry(QuaZip& zip, const QString& name, const QByteArray& content)
{
    QuaZipFile file(&zip);
    require(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)), "opening a zip entry for writing failed");
    require(file.write(content) == content.size(), "writing a zip entry failed");
    file.close();
}

// Writes the zip archive and returns the uncompressed size of its files.
qint64 writePayload(const QString& zipPath, qint64 totalBytes, qint64& fileCount)
{
    QuaZip zip(zipPath);
    require(zip.open(QuaZip::mdCreate), "creating the payload failed");
    ContentGenerator generator(1);
    QByteArray sha2sums;
    qint64 dataBytes = 0;
    const std::vector<DataFile> files = planFiles(totalBytes);
    for (const DataFile& file : files) {
        const QByteArray sha256 = writeEntry(zip, file.path, file.size, file.textLike, generator);
        // Each line of meta/sha2sums is the entry's path, a colon and the hex SHA-256 of its
        // content.
        sha2sums += file.path.toUtf8() + ": " + sha256.toHex() + "\n";
        dataBytes += file.size;
    }
    const QByteArray metaPackage = "Name: large\nVersion: 1.0.0\nArchitecture: any\nTitle[en]: Large\n"
                                   "Maintainers: Bench Mark <bench@example.com>\nInstalled-Size: " +
                                   QByteArray::number(dataBytes) + "\n";
    // meta/package is hashed and listed too, while meta/sha2sums cannot list itself.
    QByteArray metaDigest(32, '\0');
    EVP_Digest(metaPackage.constData(), size_t(metaPackage.size()), reinterpret_cast<unsigned char*>(metaDigest.data()),
               nullptr, EVP_sha256(), nullptr);
    sha2sums += "meta/package: " + metaDigest.toHex() + "\n";
    writeSmallEntry(zip, QStringLiteral("meta/package"), metaPackage);
    writeSmallEntry(zip, QStringLiteral("meta/sha2sums"), sha2sums);
    zip.close();
    require(zip.getZipError() == ZIP_OK, "finishing the payload failed");
    // The planned files plus meta/package and meta/sha2sums.
    fileCount = qint64(files.size()) + 2;
    return dataBytes + metaPackage.size() + sha2sums.size();
}

QByteArray entryHeader(quint32 type, quint32 size)
{
    // Eight bytes: the type, then the size, each a 32-bit little-endian value.
    QByteArray header(8, '\0');
    qToLittleEndian(type, header.data());
    qToLittleEndian(size, header.data() + 4);
    return header;
}

QByteArray publicPem(EVP_PKEY* key)
{
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_PUBKEY(bio.get(), key) == 1, "writing the public key failed");
    char* data = nullptr;
    // The pointer refers to memory owned by the BIO, so its bytes are copied into the QByteArray
    // before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

// Header, payload entry and signature entry, signed while the bytes are copied.
void writeContainer(const QString& zipPath, const QString& packagePath, EVP_PKEY* key)
{
    QFile zip(zipPath);
    QFile package(packagePath);
    require(zip.open(QIODevice::ReadOnly) && package.open(QIODevice::WriteOnly), "opening the package files failed");
    // The entry's size field is 32 bits and counts its own 8 header bytes, so the zip must stay at
    // most 4 GiB less 9 bytes.
    require(zip.size() + 8 <= 0xffffffffLL, "payload too large for a container entry");
    Owned<EVP_MD_CTX> signing(EVP_MD_CTX_new());
    // Every byte passed to append below goes into this SHA-512 signature, so the fixed header, the
    // payload entry header and the zip are signed, while the signature entry written after them is
    // not.
    require(EVP_DigestSignInit(signing.get(), nullptr, EVP_sha512(), nullptr, key) == 1, "signing set-up failed");
    const auto append = [&](const QByteArray& bytes) {
        require(package.write(bytes) == bytes.size(), "writing the package failed");
        EVP_DigestSignUpdate(signing.get(), bytes.constData(), size_t(bytes.size()));
    };
    // The fixed 16-byte container header, signed like the rest.
    append(QByteArray("zentor_10\0\3\0\0\0\0\0", 16));
    append(entryHeader(0x0202, quint32(zip.size() + 8)));
    while (!zip.atEnd())
        append(zip.read(chunkSize));
    size_t size = 0;
    // The first call, without a buffer, yields the maximum signature length. The second writes the
    // signature and sets size to its actual length, which the resize then keeps.
    EVP_DigestSignFinal(signing.get(), nullptr, &size);
    QByteArray signature(int(size), '\0');
    require(EVP_DigestSignFinal(signing.get(), reinterpret_cast<unsigned char*>(signature.data()), &size) == 1,
            "signing failed");
    signature.resize(int(size));
    package.write(entryHeader(0x0203, quint32(signature.size() + 8)));
    package.write(signature);
}

// The given private key, or a new one when none is given.
Owned<EVP_PKEY> signingKey(const QByteArray& privateKeyPem)
{
    if (privateKeyPem.isEmpty()) {
        // Without a PEM a fresh 3072-bit RSA key signs, and the caller gets its public half
        // through LargePackage.
        Owned<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(3072)));
        require(bool(key), "key generation failed");
        return key;
    }
    Owned<BIO> bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    require(bool(key), "reading the private key failed");
    return key;
}

} // namespace

LargePackage writeLargePackage(const QString& folder, qint64 payloadMegabytes, const QByteArray& privateKeyPem)
{
    // The key comes first, since its public PEM goes into the result and it signs the container.
    const Owned<EVP_PKEY> key = signingKey(privateKeyPem);
    LargePackage package;
    package.path = folder + QStringLiteral("/large_1.0.0_any.zentor");
    package.publicKeyPem = publicPem(key.get());
    const QString zipPath = folder + QStringLiteral("/payload.zip");
    package.payloadBytes = writePayload(zipPath, payloadMegabytes * megabyte, package.fileCount);
    writeContainer(zipPath, package.path, key.get());
    // The zip was only an intermediate, and the package now holds all its bytes.
    QFile::remove(zipPath);
    return package;
}

} // namespace bench
