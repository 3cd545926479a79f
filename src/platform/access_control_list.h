#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace zentor::platform {

// The POSIX access control lists that the system keeps beside an entry's
// mode. The access list may grant rights to named users and groups; its mask
// is the most that any of them, and the owning group, gets (the mode's group
// bits show the mask then). A folder's default list is what the entries made
// in it start with, in place of the file creation mask.
enum class AclKind { Access, Default };

struct AclEntry {
    unsigned tag = 0;         // ACL_USER, ACL_GROUP, ACL_MASK, ... of <linux/posix_acl.h>
    unsigned permissions = 0; // ACL_READ, ACL_WRITE, ACL_EXECUTE
    unsigned id = 0;          // the named user's or group's
};

// The entry's list of that kind; an empty one when it has none, or when its
// file system keeps none (its mode says everything then). The errno value
// otherwise (EINVAL for a list that is not in the system's form). A link at
// the path is not followed: its own list is read.
std::expected<QList<AclEntry>, int> readAcl(const QString& path, AclKind kind);
std::expected<QList<AclEntry>, int> readAcl(int descriptor, AclKind kind);

// The named users and groups that the list lets write, after its mask, as
// "user N" and "group N", in the list's order. Root (user or group 0) and the
// user given are left out: they may change the entry anyway.
QStringList namedWriters(const QList<AclEntry>& acl, unsigned user);

// Whether the list lets everyone who is neither the owner nor in a named or
// owning entry write.
bool othersMayWrite(const QList<AclEntry>& acl);

} // namespace zentor::platform
