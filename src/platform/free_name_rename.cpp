#include "platform/free_name_rename.h"

#include "platform/path_steps.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

namespace zentor::platform {

std::expected<void, int> renameToFreeName(const QString& from, const QString& to)
{
    if (!reachesTheSystemWhole(from) || !reachesTheSystemWhole(to))
        return std::unexpected(EINVAL);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::platform
