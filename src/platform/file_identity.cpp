#include "platform/file_identity.h"

#include <QFile>

#include <sys/stat.h>

namespace zentor::platform {

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{.device = status.st_dev, .inode = status.st_ino};
}

} // namespace zentor::platform
