/*
 * Assembles a ".zentor" container from settings that each default to a well-formed value. It
 * writes a header of tag, major and minor version and reserved bytes, then each queued entry as a
 * little-endian type and size followed by its data, then any trailing bytes. Setters only record
 * state and return the builder for chaining, and all bytes are produced in build. Header setters
 * may come in any order, while entries keep the order of their calls and declaredSize acts on the
 * one queued last.
 */
#include "packages/package_builder.h"

#include "packages/rsa_keys.h"

#include <QFile>
#include <QtEndian>

namespace zentor::test {

namespace {

// An entry's size counts its own 8-byte type and size fields, so a 100-byte payload is declared as
// 108.
constexpr quint32 entryHeaderSize = 8;

void appendLittleEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

PackageBuilder& PackageBuilder::formatTag(const QByteArray& newTag)
{
    tag = newTag;
    return *this;
}

PackageBuilder& PackageBuilder::version(quint8 newMajor, quint8 newMinor)
{
    major = newMajor;
    minor = newMinor;
    return *this;
}

PackageBuilder& PackageBuilder::reserved(const QByteArray& bytes)
{
    reservedBytes = bytes;
    return *this;
}

PackageBuilder& PackageBuilder::rawHeader(const QByteArray& bytes)
{
    headerOverride = bytes;
    return *this;
}

PackageBuilder& PackageBuilder::payload(const QByteArray& zip)
{
    return entry(payloadType, zip);
}

PackageBuilder& PackageBuilder::payload(const PayloadBuilder& builder)
{
    return payload(builder.build());
}

PackageBuilder& PackageBuilder::signature(const QByteArray& privateKeyPem)
{
    entries.push_back(Entry{.type = signatureType, .signingKey = privateKeyPem});
    return *this;
}

PackageBuilder& PackageBuilder::signatureBytes(const QByteArray& data)
{
    return entry(signatureType, data);
}

PackageBuilder& PackageBuilder::entry(quint32 type, const QByteArray& data)
{
    entries.push_back(Entry{.type = type, .data = data});
    return *this;
}

PackageBuilder& PackageBuilder::declaredSize(quint32 size)
{
    if (entries.empty())
        qFatal("PackageBuilder: no entry to modify");
    entries.back().declaredSize = size;
    return *this;
}

PackageBuilder& PackageBuilder::trailing(const QByteArray& bytes)
{
    trailingBytes = bytes;
    return *this;
}

QByteArray PackageBuilder::build() const
{
    QByteArray out = header();
    for (const Entry& entry : entries) {
        // A signature is computed over out as it stands, the header and every earlier entry
        // included, so its value depends on its position and covers no entry added after it.
        const QByteArray data = entry.signingKey ? signSha512(*entry.signingKey, out) : entry.data;
        appendLittleEndian(out, entry.type);
        // A size set through declaredSize is written as given, even when it disagrees with the
        // data that follows.
        appendLittleEndian(out, entry.declaredSize.value_or(entryHeaderSize + quint32(data.size())));
        out += data;
    }
    return out + trailingBytes;
}

bool PackageBuilder::writeTo(const QString& path) const
{
    QFile file(path);
    // False when the file cannot be opened or the write reports an error.
    return file.open(QIODevice::WriteOnly) && file.write(build()) >= 0;
}

QString PackageBuilder::fileName(const QString& name, const QString& version, const QString& architecture)
{
    return name + QLatin1Char('_') + version + QLatin1Char('_') + architecture + QStringLiteral(".zentor");
}

QByteArray PackageBuilder::header() const
{
    // rawHeader takes precedence over tag, version and reserved bytes, which are then ignored, so
    // a header of any length, even a cut-off one, can be produced.
    if (headerOverride)
        return *headerOverride;
    QByteArray out = tag;
    out.append(char(major));
    out.append(char(minor));
    return out + reservedBytes;
}

} // namespace zentor::test
