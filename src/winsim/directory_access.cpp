/*
 * Reads and sets the owner, group and permission bits of a directory by path, and judges whether
 * only the administrator can write there. It also sets the access of a folder below a root through
 * a descriptor opened by walking down from that root. Failures come back as errno values.
 */
#include "winsim/directory_access.h"

#include "platform/folder_walk.h"
#include "winsim/elevation.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::winsim {

namespace {

// Keeps the set-id and sticky bits along with the rwx bits, and drops the file-type bits of
// st_mode.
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
    // stat follows a final symbolic link, so the access read is that of its target.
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
    // Group write counts against the result only for a group other than 0: mode 0775 owned by 0:0
    // passes, owned by 0:100 it does not.
    const bool usersGroupWrites = (access.mode & S_IWGRP) && access.group != 0;
    return administratorsWrite && !othersWrite && !usersGroupWrites;
}

std::expected<void, int> setSpecialDirectoryAccess(const QString& root, const QString& subPath, bool userWritable)
{
    const auto steps = platform::stepsBelow(root, subPath);
    if (!steps)
        return std::unexpected(steps.error().code);
    const auto directory = platform::openFolderBelow(root, *steps);
    if (!directory)
        return std::unexpected(directory.error().code);
    // Only an elevated process resets owner and group to 0; otherwise just the mode changes.
    if (isElevated() && ::fchown(directory->get(), 0, 0) != 0)
        return std::unexpected(errno);
    // Working on the opened descriptor puts the mode on the folder that was walked to, whatever
    // the path names afterwards.
    if (::fchmod(directory->get(), (userWritable ? 0777 : 0755) & permissionBits) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::winsim
