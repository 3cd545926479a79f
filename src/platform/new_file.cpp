#include "platform/new_file.h"

#include "platform/file_identity.h"
#include "platform/path_steps.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// Whether the error of an O_TMPFILE open says that the file system (or the
// system) makes no files without a name.
bool makesNoNamelessFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the nameless open file the name; never replaces what stands there
// (EEXIST). ENOENT when the system lets this process link it by neither way.
std::expected<void, int> linkNameless(int file, const QByteArray& name)
{
    // Allowed to whoever holds the file on newer systems, to root on older ones.
    if (::linkat(file, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
        return {};
    if (errno != ENOENT)
        return std::unexpected(errno);
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(file);
    if (::linkat(AT_FDCWD, own.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return {};
    return std::unexpected(errno);
}

} // namespace

std::expected<FileDescriptor, int> createNewFile(const QString& path, unsigned mode)
{
    if (!reachesTheSystemWhole(path))
        return std::unexpected(EINVAL);
    return createNewFile(entryAtPath(path), mode);
}

std::expected<FileDescriptor, int> createNewFile(const EntryAt& entry, unsigned mode)
{
    FileDescriptor file(::openat(entry.folder, entry.name.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                 static_cast<mode_t>(mode)));
    if (!file.isOpen())
        return std::unexpected(errno);
    // The umask may have taken rights that the mode gives.
    if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) {
        const int error = errno;
        ::unlinkat(entry.folder, entry.name.constData(), 0);
        return std::unexpected(error);
    }
    return file;
}

std::expected<FileDescriptor, int> createNewFileReadied(const QString& path, unsigned mode,
                                                        const std::function<std::expected<void, int>(int)>& ready)
{
    if (!reachesTheSystemWhole(path))
        return std::unexpected(EINVAL);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    FileDescriptor nameless(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (nameless.isOpen()) {
        if (::fchmod(nameless.get(), static_cast<mode_t>(mode)) != 0)
            return std::unexpected(errno);
        if (const std::expected<void, int> readied = ready(nameless.get()); !readied)
            return std::unexpected(readied.error());
        const std::expected<void, int> linked = linkNameless(nameless.get(), name);
        if (linked)
            return nameless;
        if (linked.error() != ENOENT)
            return std::unexpected(linked.error());
    } else if (!makesNoNamelessFiles(errno)) {
        return std::unexpected(errno);
    }
    std::expected<FileDescriptor, int> named = createNewFile(path, mode);
    if (!named)
        return named;
    if (const std::expected<void, int> readied = ready(named->get()); !readied) {
        if (leadsTo(name, named->get()))
            ::unlink(name.constData());
        return std::unexpected(readied.error());
    }
    return named;
}

} // namespace zentor::platform
