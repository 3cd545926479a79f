/*
 * Flushes a directory's entries to disk with fsync on a read-only descriptor of it.
 */
#include "platform/directory_sync.h"

#include "platform/file_descriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zentor::platform {

std::expected<void, int> syncDirectory(const QString& path)
{
    const FileDescriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // errno comes from whichever of open or fsync failed.
    if (!folder.isOpen() || ::fsync(folder.get()) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace zentor::platform
