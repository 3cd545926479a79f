#pragma once

#include <QString>

#include <expected>

namespace zentor::platform {

// The bytes that the file system holding the path offers to every writer:
// the blocks statvfs counts as available (f_bavail), not the ones it counts
// as free (f_bfree), which add the reserve that some file systems (ext4)
// keep for root. The program runs as root, but that reserve is what keeps
// the rest of the system running when the disk is full; a package must fit
// without it. A path that does not exist yet is judged by its nearest
// existing folder. A file system that counts no blocks at all (a tmpfs of no
// set size, a ramfs) is bound by memory alone: the most a qint64 holds. The
// errno value when no folder on the way can be asked.
std::expected<qint64, int> availableSpace(const QString& path);

// Whether the two paths, or their nearest existing folders, lie on one file
// system: a file moves from one to the other by a rename, which needs no
// space. The errno value when either cannot be asked.
std::expected<bool, int> onOneFileSystem(const QString& first, const QString& second);

} // namespace zentor::platform
