/*
 * Lists a folder's entry names through a duplicate of its descriptor, so the caller's own
 * descriptor stays open once the stream closes. The path form opens the folder and passes it to
 * the descriptor form.
 */
#include "platform/folder_entries.h"

#include "platform/file_descriptor.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace zentor::platform {

std::expected<QList<QByteArray>, int> entryNames(int folder)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return std::unexpected(errno);
    DIR* stream = ::fdopendir(listing);
    if (!stream) {
        const int error = errno;
        ::close(listing);
        return std::unexpected(error);
    }
    // The copy shares the descriptor's place in the folder, which a listing
    // before this one left at its end.
    ::rewinddir(stream);
    QList<QByteArray> names;
    // readdir returns null both at the end and on an error. Clearing errno before each call tells
    // the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
        errno = 0;
    }
    // errno is saved before closedir, which may change it. closedir also closes the duplicate.
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        return std::unexpected(error);
    return names;
}

std::expected<QList<QByteArray>, int> entryNames(const QString& folder)
{
    const FileDescriptor opened(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen())
        return std::unexpected(errno);
    return entryNames(opened.get());
}

} // namespace zentor::platform
