#include "platform/temporary_mark.h"

#include "platform/file_descriptor.h"
#include "platform/folder_entries.h"
#include "platform/leftover_lock.h"
#include "platform/lock_holder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// In the namespace that any owner may write on their own regular files.
constexpr char markAttribute[] = "user.zentor.temporary";

bool carriesMarkOf(int descriptor, const QByteArray& name)
{
    // One byte more than the name: a longer value is no mark of it.
    QByteArray value(name.size() + 1, '\0');
    const ssize_t size = ::fgetxattr(descriptor, markAttribute, value.data(), static_cast<size_t>(value.size()));
    return size == name.size() && std::memcmp(value.constData(), name.constData(), static_cast<size_t>(size)) == 0;
}

bool isSameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

enum class Leftover { NotOne, Removed, Held };

// The entry name of the open folder, removed when it is a leftover of the
// running user's; the process that holds one that stays, where it is told.
Leftover removeIfLeftover(int folder, const QByteArray& name, std::optional<qint64>& holder)
{
    struct stat named {};
    // Only a regular file is opened: opening a device or a pipe may act. The
    // program never gives its temporary a second name: a file that has one
    // is a user's, kept under it.
    if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
        || named.st_uid != ::geteuid() || named.st_nlink != 1)
        return Leftover::NotOne;
    const FileDescriptor file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || !isSameFile(opened, named)
        || !carriesMarkOf(file.get(), name))
        return Leftover::NotOne;
    if (const std::expected<void, int> locked = lockLeftover(file.get()); !locked) {
        if (locked.error() != EWOULDBLOCK)
            return Leftover::NotOne;
        holder = flockHolderOf(opened);
        return Leftover::Held;
    }
    // Its writer may have given it its own name since; then it is no leftover.
    struct stat current {};
    if (::fstatat(folder, name.constData(), &current, AT_SYMLINK_NOFOLLOW) != 0 || !isSameFile(current, opened)
        || current.st_nlink != 1)
        return Leftover::NotOne;
    return ::unlinkat(folder, name.constData(), 0) == 0 ? Leftover::Removed : Leftover::NotOne;
}

} // namespace

std::expected<void, int> markAsTemporary(int descriptor, const QByteArray& name)
{
    if (::fsetxattr(descriptor, markAttribute, name.constData(), static_cast<size_t>(name.size()), 0) != 0)
        return std::unexpected(errno);
    return {};
}

void unmarkTemporary(int descriptor)
{
    ::fremovexattr(descriptor, markAttribute);
}

std::expected<QList<HeldTemporary>, int> removeMarkedLeftovers(const QString& folder,
                                                               const std::function<bool(const QByteArray&)>& matches)
{
    const FileDescriptor opened(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen())
        return std::unexpected(errno);
    const std::expected<QList<QByteArray>, int> names = entryNames(opened.get());
    if (!names)
        return std::unexpected(names.error());
    QList<HeldTemporary> held;
    for (const QByteArray& name : *names) {
        std::optional<qint64> holder;
        if (matches(name) && removeIfLeftover(opened.get(), name, holder) == Leftover::Held)
            held.append(HeldTemporary{name, holder});
    }
    return held;
}

} // namespace zentor::platform
