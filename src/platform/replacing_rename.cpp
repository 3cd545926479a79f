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
std::expected<void, int> copyFileOver(const QString& from, const QString& to, Placing placing)
{
    const FileDescriptor source(
        ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!source.isOpen())
        return std::unexpected(errno);
    struct stat status {};
    if (::fstat(source.get(), &status) != 0)
        return std::unexpected(errno);
    if (!S_ISREG(status.st_mode))
        return std::unexpected(EINVAL);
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
        if (const std::expected<void, int> written = writeWhole(copy->descriptor(), buffer.data(), read); !written)
            return written;
    }
    return copy->putInPlace(placing);
}

// A link to the target made under a fresh name of the program's own beside
// to (freshReplacementPath), then renamed over it.
std::expected<void, int> linkOver(const QString& target, const QString& to, Placing placing)
{
    const QString fresh = freshReplacementPath(to);
    if (const std::expected<void, int> made = createSymbolicLink(target, fresh); !made)
        return made;
    const QByteArray part = QFile::encodeName(fresh);
    const unsigned flags = placing == Placing::NeverReplacing ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, part.constData(), AT_FDCWD, QFile::encodeName(to).constData(), flags) != 0) {
        const int error = errno;
        ::unlink(part.constData());
        return std::unexpected(error);
    }
    return {};
}

std::expected<void, int> move(const QString& from, const QString& to, Placing placing)
{
    if (!reachesTheSystemWhole(from) || !reachesTheSystemWhole(to))
        return std::unexpected(EINVAL);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    const unsigned flags = placing == Placing::NeverReplacing ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), flags) == 0)
        return {};
    if (errno != EXDEV)
        return std::unexpected(errno);
    // The copy waits under a name that no user's file has until it is whole.
    const std::expected<QString, int> target = readSymbolicLink(from);
    if (const std::expected<void, int> copied =
            target ? linkOver(*target, to, placing) : copyFileOver(from, to, placing);
        !copied)
        return copied;
    if (::unlink(source.constData()) != 0)
        return std::unexpected(errno);
    return {};
}

} // namespace

std::expected<void, int> renameReplacing(const QString& from, const QString& to)
{
    return move(from, to, Placing::Replacing);
}

std::expected<void, int> moveToFreeName(const QString& from, const QString& to)
{
    return move(from, to, Placing::NeverReplacing);
}

} // namespace zentor::platform
