#include "platform/other_writer.h"

namespace zentor::platform {

std::optional<QString> otherWriter(const struct stat& status, unsigned user, bool onTheWay)
{
    if (status.st_uid != 0 && status.st_uid != user)
        return QStringLiteral("belongs to user %1").arg(status.st_uid);
    if ((status.st_mode & S_IWGRP) && status.st_gid != 0)
        return QStringLiteral("is writable by group %1").arg(status.st_gid);
    const bool stickyFolderOnTheWay = onTheWay && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
    if ((status.st_mode & S_IWOTH) && !stickyFolderOnTheWay)
        return QStringLiteral("is writable by everyone");
    return std::nullopt;
}

} // namespace zentor::platform
