#pragma once

#include "packages/payload_builder.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zentor::test {

// Builds a ".zentor" container around a payload: a 16-byte header, then
// entries of a 32-bit type and a 32-bit size (header included), all
// little-endian, in the order of the calls. Every field can be set to a
// wrong value, so bad shapes are as easy as good ones:
//
//     const RsaKeyPair keys = generateRsaKeyPair();
//     const QByteArray file = PackageBuilder()
//         .payload(PayloadBuilder().metaPackage(MetaPackage{.name = "foo"}))
//         .signature(keys.privatePem)
//         .build();
//
//     PackageBuilder().version(2, 0).payload(zip).build();          // unsupported major version
//     PackageBuilder().payload(zip).entry(0x0204, "x").build();    // unknown entry type
//     PackageBuilder().payload(zip).declaredSize(4).build();       // size field below 8
//     PackageBuilder().payload(zip).trailing("abc").build();       // stray bytes at the end
class PackageBuilder {
public:
    static constexpr quint32 payloadType = 0x0202;
    static constexpr quint32 signatureType = 0x0203;

    // Ten bytes: "zentor_10" and a NUL by default.
    PackageBuilder& formatTag(const QByteArray& tag);
    // 3.0 by default.
    PackageBuilder& version(quint8 major, quint8 minor);
    // The four uninterpreted header bytes; zeros by default.
    PackageBuilder& reserved(const QByteArray& bytes);
    // Replaces the whole header (tag, versions, reserved) by these bytes, for
    // files that end inside the header.
    PackageBuilder& rawHeader(const QByteArray& bytes);

    // A payload entry holding the zip archive.
    PackageBuilder& payload(const QByteArray& zip);
    PackageBuilder& payload(const PayloadBuilder& builder);
    // A signature entry whose data is the SHA-512 RSA signature, made with the
    // private key, of every byte written before the entry: in the usual
    // layout (header, payload, signature) exactly the signed range.
    PackageBuilder& signature(const QByteArray& privateKeyPem);
    // A signature entry with the given data.
    PackageBuilder& signatureBytes(const QByteArray& data);
    // An entry of any type.
    PackageBuilder& entry(quint32 type, const QByteArray& data);
    // Writes this value into the size field of the last entry instead of
    // the real size.
    PackageBuilder& declaredSize(quint32 size);
    // Bytes after the last entry.
    PackageBuilder& trailing(const QByteArray& bytes);

    QByteArray build() const;
    bool writeTo(const QString& path) const;

    // "<name>_<version>_<architecture>.zentor", the file name packages carry.
    static QString fileName(const QString& name, const QString& version, const QString& architecture = "any");

private:
    struct Entry {
        quint32 type = 0;
        QByteArray data{};
        std::optional<quint32> declaredSize{};
        // Signed at build time with this key instead of carrying data.
        std::optional<QByteArray> signingKey{};
    };

    QByteArray header() const;

    QByteArray tag = QByteArray("zentor_10\0", 10);
    quint8 major = 3;
    quint8 minor = 0;
    QByteArray reservedBytes = QByteArray(4, '\0');
    std::optional<QByteArray> headerOverride{};
    std::vector<Entry> entries{};
    QByteArray trailingBytes{};
};

} // namespace zentor::test
