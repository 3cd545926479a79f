#include "platform/symbolic_link.h"

#include <QFile>
#include <cerrno>
#include <unistd.h>

namespace zentor::platform {

std::expected<void, int> createSymbolicLink(const QString& target, const QString& linkPath)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::platform
