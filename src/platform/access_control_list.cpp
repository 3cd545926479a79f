/*
 * Reads the kernel's POSIX ACL extended attributes, by path without following a link or by open
 * descriptor, and decodes their little-endian bytes into entries; namedWriters and othersMayWrite
 * then tell who besides the owner may write. Both readers go through readWith, which asks for the
 * size first and then reads into a buffer that large.
 */
#include "platform/access_control_list.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>

namespace zentor::platform {

namespace {

const char* attributeName(AclKind kind)
{
    return kind == AclKind::Access ? "system.posix_acl_access" : "system.posix_acl_default";
}

// The list in the form the system hands it out: a version, then one record
// per entry, little-endian.
std::expected<QList<AclEntry>, int> parse(const QByteArray& bytes)
{
    const auto header = sizeof(posix_acl_xattr_header);
    const auto record = sizeof(posix_acl_xattr_entry);
    // With a 4-byte header and 8-byte records, 20 bytes give two entries, while 18 bytes, or a
    // version other than the kernel's, give EINVAL.
    if (bytes.size() < qsizetype(header) || (bytes.size() - header) % record != 0
        || qFromLittleEndian<quint32>(bytes.constData()) != POSIX_ACL_XATTR_VERSION)
        return std::unexpected(EINVAL);
    QList<AclEntry> entries;
    for (qsizetype offset = header; offset < bytes.size(); offset += record) {
        const char* at = bytes.constData() + offset;
        entries.append(AclEntry{.tag = qFromLittleEndian<quint16>(at),
                                .permissions = qFromLittleEndian<quint16>(at + 2),
                                .id = qFromLittleEndian<quint32>(at + 4)});
    }
    return entries;
}

// Reads the attribute with read(buffer, size), which answers as getxattr
// does; a list that grows between asking its size and reading it is asked
// for again.
template <typename Read>
std::expected<QList<AclEntry>, int> readWith(Read read)
{
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        // ENODATA means the entry has no list of this kind, and EOPNOTSUPP means its file system
        // keeps none.
        if (size < 0 && (errno == ENODATA || errno == EOPNOTSUPP))
            return QList<AclEntry>{};
        if (size < 0)
            return std::unexpected(errno);
        QByteArray bytes(size, '\0');
        const ssize_t got = read(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(got);
            return parse(bytes);
        }
        if (errno == ENODATA)
            return QList<AclEntry>{};
        // ERANGE means the list grew past the size just asked for, so the loop asks for the size
        // again.
        if (errno != ERANGE)
            return std::unexpected(errno);
    }
}

unsigned maskOf(const QList<AclEntry>& acl)
{
    for (const AclEntry& entry : acl) {
        if (entry.tag == ACL_MASK)
            return entry.permissions;
    }
    // Only a list without named entries may lack a mask.
    return ACL_READ | ACL_WRITE | ACL_EXECUTE;
}

} // namespace

std::expected<QList<AclEntry>, int> readAcl(const QString& path, AclKind kind)
{
    const QByteArray name = QFile::encodeName(path);
    return readWith([&](char* buffer, size_t size) {
        return ::lgetxattr(name.constData(), attributeName(kind), buffer, size);
    });
}

std::expected<QList<AclEntry>, int> readAcl(int descriptor, AclKind kind)
{
    return readWith(
        [&](char* buffer, size_t size) { return ::fgetxattr(descriptor, attributeName(kind), buffer, size); });
}

QStringList namedWriters(const QList<AclEntry>& acl, unsigned user)
{
    const bool maskLetsWrite = maskOf(acl) & ACL_WRITE;
    QStringList writers;
    for (const AclEntry& entry : acl) {
        // A mask without write silences every named entry. Only ACL_USER and ACL_GROUP tags are
        // listed, so owner, owning group, mask and other entries never appear; for example, mask
        // rw- with group 100 rw- yields "group 100", mask r-- yields nothing.
        if (!maskLetsWrite || !(entry.permissions & ACL_WRITE) || entry.id == 0)
            continue;
        if (entry.tag == ACL_USER && entry.id != user)
            writers << QStringLiteral("user %1").arg(entry.id);
        else if (entry.tag == ACL_GROUP)
            writers << QStringLiteral("group %1").arg(entry.id);
    }
    return writers;
}

bool othersMayWrite(const QList<AclEntry>& acl)
{
    for (const AclEntry& entry : acl) {
        // The first other entry decides; a list without one, such as an empty list, grants
        // nothing.
        if (entry.tag == ACL_OTHER)
            return entry.permissions & ACL_WRITE;
    }
    return false;
}

} // namespace zentor::platform
