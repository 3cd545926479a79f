/*
 * Renames only onto a free name: the path form checks both paths and turns them into
 * folder-and-name entries, then the entry form has renameat2 refuse with RENAME_NOREPLACE.
 */
#include "platform/free_name_rename.h"

#include "platform/path_steps.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

namespace zentor::platform {

std::expected<void, int> renameToFreeName(const QString& from, const QString& to)
{
    if (!reachesTheSystemWhole(from) || !reachesTheSystemWhole(to))
        return std::unexpected(EINVAL);
    return renameToFreeName(entryAtPath(from), entryAtPath(to));
}

std::expected<void, int> renameToFreeName(const EntryAt& from, const EntryAt& to)
{
    // The kernel checks and renames in one step, so an entry made at to meanwhile gives EEXIST.
    if (::renameat2(from.folder, from.name.constData(), to.folder, to.name.constData(), RENAME_NOREPLACE) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::platform
