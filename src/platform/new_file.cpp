#include "platform/new_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

std::expected<FileDescriptor, int> createNewFile(const QString& path, unsigned mode)
{
    const QByteArray name = QFile::encodeName(path);
    // The system would take a NUL for the end of the name and make another file.
    if (name.contains('\0'))
        return std::unexpected(EINVAL);
    FileDescriptor file(
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode)));
    if (!file.isOpen())
        return std::unexpected(errno);
    // The umask may have taken rights that the mode gives.
    if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        return std::unexpected(error);
    }
    return file;
}

} // namespace zentor::platform
