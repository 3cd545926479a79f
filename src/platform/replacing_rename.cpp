/*
 * Moves a file or symbolic link to a new name, either replacing what stands there or taking only a
 * free name. A plain rename comes first. When it crosses file systems (EXDEV), a link is recreated
 * under a fresh temporary name and renamed over the destination, or a regular file is copied into
 * a ReplacementFile beside it and put in place. Only then is the source unlinked. The path forms
 * check both paths with reachesTheSystemWhole before resolving them to entries.
 */
#include "platform/replacing_rename.h"

#include "platform/file_descriptor.h"
#include "platform/path_steps.h"
#include "platform/replacement_file.h"
#include "platform/symbolic_link.h"
#include "platform/unfinished_replacements.h"
#include "platform/whole_write.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

using Placing = ReplacementFile::Placing;

// The regular file at from, copied whole into a replacement of the file at
// to (ReplacementFile::createBeside), with from's mode, and put in its place.
std::expected<void, int> copyFileOver(const EntryAt& from, const EntryAt& to, Placing placing)
{
    // O_NOFOLLOW keeps this from reading through a link, and O_NONBLOCK keeps a FIFO or device
    // from blocking the open; the S_ISREG check then refuses them with EINVAL.
    const FileDescriptor source(::openat(from.folder, from.name.constData(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!source.isOpen())
        return std::unexpected(errno);
    struct stat status {};
    if (::fstat(source.get(), &status) != 0)
        return std::unexpected(errno);
    if (!S_ISREG(status.st_mode))
        return std::unexpected(EINVAL);
    // Only the permission, setuid, setgid and sticky bits pass on (07777), and the replacement
    // gets them only after its rename.
    std::expected<ReplacementFile, int> copy = ReplacementFile::createBeside(to, status.st_mode & 07777);
    if (!copy)
        return std::unexpected(copy.error());
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t read = ::read(source.get(), buffer.data(), buffer.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return std::unexpected(errno);
        if (read == 0)
            break;
        // Any early return drops copy before it is in place, so its destructor removes the partial
        // temporary and the destination stays untouched.
        if (const std::expected<void, int> written = writeWhole(copy->descriptor(), buffer.data(), read); !written)
            return written;
    }
    return copy->putInPlace(placing);
}

// A link to the target made under a fresh name of the program's own beside
// to (freshReplacementName), then renamed over it.
std::expected<void, int> linkOver(const QString& target, const EntryAt& to, Placing placing)
{
    const EntryAt fresh = to.beside(QFile::encodeName(freshReplacementName(QFile::decodeName(to.fileName()))));
    if (const std::expected<void, int> made = createSymbolicLink(target, fresh); !made)
        return made;
    const unsigned flags = placing == Placing::NeverReplacing ? RENAME_NOREPLACE : 0;
    // Under NeverReplacing, RENAME_NOREPLACE fails with EEXIST if something came to the
    // destination; the fresh link is then unlinked so that none is left behind.
    if (::renameat2(fresh.folder, fresh.name.constData(), to.folder, to.name.constData(), flags) != 0) {
        const int error = errno;
        ::unlinkat(fresh.folder, fresh.name.constData(), 0);
        return std::unexpected(error);
    }
    return {};
}

std::expected<void, int> move(const EntryAt& from, const EntryAt& to, Placing placing)
{
    const unsigned flags = placing == Placing::NeverReplacing ? RENAME_NOREPLACE : 0;
    if (::renameat2(from.folder, from.name.constData(), to.folder, to.name.constData(), flags) == 0)
        return {};
    if (errno != EXDEV)
        return std::unexpected(errno);
    // The copy waits under a name that no user's file has until it is whole.
    const std::expected<QString, int> target = readSymbolicLink(from);
    // Whether readSymbolicLink succeeds picks the branch: a link is recreated as a link, and
    // anything else goes to copyFileOver, which refuses non-regular files.
    if (const std::expected<void, int> copied =
            target ? linkOver(*target, to, placing) : copyFileOver(from, to, placing);
        !copied)
        return copied;
    // The source goes only after its copy is in place; if this unlink fails, both names exist and
    // the error is returned.
    if (::unlinkat(from.folder, from.name.constData(), 0) != 0)
        return std::unexpected(errno);
    return {};
}

std::expected<void, int> moveByPath(const QString& from, const QString& to, Placing placing)
{
    if (!reachesTheSystemWhole(from) || !reachesTheSystemWhole(to))
        return std::unexpected(EINVAL);
    return move(entryAtPath(from), entryAtPath(to), placing);
}

} // namespace

std::expected<void, int> renameReplacing(const QString& from, const QString& to)
{
    return moveByPath(from, to, Placing::Replacing);
}

std::expected<void, int> moveToFreeName(const QString& from, const QString& to)
{
    return moveByPath(from, to, Placing::NeverReplacing);
}

std::expected<void, int> renameReplacing(const EntryAt& from, const EntryAt& to)
{
    return move(from, to, Placing::Replacing);
}

std::expected<void, int> moveToFreeName(const EntryAt& from, const EntryAt& to)
{
    return move(from, to, Placing::NeverReplacing);
}

} // namespace zentor::platform
