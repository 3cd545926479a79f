#include "platform/other_writer.h"

#include "platform/access_control_list.h"
#include "platform/system_error.h"

namespace zentor::platform {

namespace {

// In a sticky folder nobody but its owner may rename or remove another's
// entries, whoever may write it and however that right was given.
bool isStickyFolderOnTheWay(const struct stat& status, bool onTheWay)
{
    return onTheWay && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
}

std::optional<QString> modeWriter(const struct stat& status, unsigned user, bool onTheWay)
{
    if (status.st_uid != 0 && status.st_uid != user)
        return QStringLiteral("belongs to user %1").arg(status.st_uid);
    if ((status.st_mode & S_IWGRP) && status.st_gid != 0)
        return QStringLiteral("is writable by group %1").arg(status.st_gid);
    if ((status.st_mode & S_IWOTH) && !isStickyFolderOnTheWay(status, onTheWay))
        return QStringLiteral("is writable by everyone");
    return std::nullopt;
}

// The mode shows the access list's mask, not whom it names: the list itself
// says who else may write, and a sticky folder on the way passes those it
// names as it passes everyone's write. A folder's default list takes the
// place of the creation mask for what is made in it: only where the run
// makes entries, at the end of the walk, does it count.
template <typename Read>
std::optional<QString> aclWriter(Read read, const struct stat& status, unsigned user, bool onTheWay)
{
    if (isStickyFolderOnTheWay(status, onTheWay))
        return std::nullopt;
    const std::expected<QList<AclEntry>, int> access = read(AclKind::Access);
    if (!access)
        return QStringLiteral("has an ACL that cannot be read: ") + systemErrorText(access.error());
    if (const QStringList writers = namedWriters(*access, user); !writers.isEmpty())
        return QStringLiteral("is writable by %1 through its ACL").arg(writers.first());
    if (onTheWay || !S_ISDIR(status.st_mode))
        return std::nullopt;
    const std::expected<QList<AclEntry>, int> defaults = read(AclKind::Default);
    if (!defaults)
        return QStringLiteral("has a default ACL that cannot be read: ") + systemErrorText(defaults.error());
    QStringList writers = namedWriters(*defaults, user);
    if (othersMayWrite(*defaults))
        writers << QStringLiteral("everyone");
    if (!writers.isEmpty())
        return QStringLiteral("lets %1 write what is made in it through its default ACL").arg(writers.first());
    return std::nullopt;
}

} // namespace

std::optional<QString> otherWriter(const QString& path, const struct stat& status, unsigned user, bool onTheWay)
{
    if (std::optional<QString> writer = modeWriter(status, user, onTheWay))
        return writer;
    return aclWriter([&](AclKind kind) { return readAcl(path, kind); }, status, user, onTheWay);
}

std::optional<QString> otherWriter(int descriptor, const struct stat& status, unsigned user, bool onTheWay)
{
    if (std::optional<QString> writer = modeWriter(status, user, onTheWay))
        return writer;
    return aclWriter([&](AclKind kind) { return readAcl(descriptor, kind); }, status, user, onTheWay);
}

} // namespace zentor::platform
