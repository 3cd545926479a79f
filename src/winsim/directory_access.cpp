#include "winsim/directory_access.h"

#include "winsim/elevation.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::winsim {

namespace {

constexpr unsigned permissionBits = 07777;

std::expected<void, int> changeOwner(const QByteArray& path, unsigned owner, unsigned group)
{
    if (::chown(path.constData(), owner, group) != 0)
        return std::unexpected(errno);
    return {};
}

std::expected<void, int> changeMode(const QByteArray& path, unsigned mode)
{
    if (::chmod(path.constData(), mode & permissionBits) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace

std::expected<DirectoryAccess, int> readDirectoryAccess(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::unexpected(errno);
    return DirectoryAccess{status.st_uid, status.st_gid, status.st_mode & permissionBits};
}

std::expected<void, int> applyDirectoryAccess(const QString& path, const DirectoryAccess& access)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // chown clears set-id bits, so the mode comes second.
    if (auto owned = changeOwner(nativePath, access.owner, access.group); !owned)
        return owned;
    return changeMode(nativePath, access.mode);
}

bool isAdministratorOnlyWritable(const DirectoryAccess& access)
{
    const bool administratorsWrite = access.owner == 0 && (access.mode & S_IWUSR);
    const bool othersWrite = access.mode & S_IWOTH;
    const bool usersGroupWrites = (access.mode & S_IWGRP) && access.group != 0;
    return administratorsWrite && !othersWrite && !usersGroupWrites;
}

std::expected<void, int> setSpecialDirectoryAccess(const QString& path, bool userWritable)
{
    // Through a descriptor opened without following a last link: a link put in
    // the directory's place never passes the rights on to what it points to.
    const int directory = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return std::unexpected(errno);
    std::expected<void, int> result;
    if (isElevated() && ::fchown(directory, 0, 0) != 0)
        result = std::unexpected(errno);
    else if (::fchmod(directory, (userWritable ? 0777 : 0755) & permissionBits) != 0)
        result = std::unexpected(errno);
    ::close(directory);
    return result;
}

} // namespace zentor::winsim
