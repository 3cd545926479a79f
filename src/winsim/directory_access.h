#pragma once

#include <QString>
#include <expected>

namespace zentor::winsim {

// Who may write to a directory: what a Windows DACL says, in POSIX terms.
struct DirectoryAccess {
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0; // permission bits, including set-id and sticky bits
};

// The access of an existing file-system entry; the errno value when it cannot be read.
std::expected<DirectoryAccess, int> readDirectoryAccess(const QString& path);

// Gives the directory exactly the owner, group and mode of the access record.
std::expected<void, int> applyDirectoryAccess(const QString& path, const DirectoryAccess& access);

// Only administrators can write: owned by root and writable by it, and
// writable neither by others nor by a group other than root's.
bool isAdministratorOnlyWritable(const DirectoryAccess& access);

// The rights of the special directory that subPath names below the known
// folder root: mode 0755, or 0777 when users may write, replacing the whole
// mode; an elevated process also makes root the owner. The walk down from
// root never follows a link: one on the way or in the directory's place (a
// user of a writable folder above may put it there at any time) is refused
// with ENOTDIR or ELOOP, and nothing outside gets the rights.
std::expected<void, int> setSpecialDirectoryAccess(const QString& root, const QString& subPath, bool userWritable);

} // namespace zentor::winsim
