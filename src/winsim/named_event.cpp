#include "winsim/named_event.h"

#include "platform/file_descriptor.h"
#include "winsim/store_file.h"
#include "winsim/system_root.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Liveness: every handle holds a shared lock on the event's file, so a file
// that an exclusive lock can be taken on has no holder left: its creator died
// without closing it. Creating, opening and removing run under the folder's
// lock, so those tests never race each other; setting and testing an event
// need no lock (one byte, read or written whole).
//
// The event files and the folder's lock file are private to their owner
// (mode 0600): no other user can open them, so nobody else can hold a lock
// that keeps a dead event alive, stands in the way of a handle or stalls
// every creation. A file of the owner's with wider rights was made by an
// older program, when others could open it and may still hold it open:
// whatever locks it carries, it counts as no event.

namespace zentor::winsim {

namespace {

using platform::FileDescriptor;

const QString folderName = QStringLiteral("events");
constexpr mode_t privateMode = S_IRUSR | S_IWUSR;
constexpr char signalledMark = '1';
// Encoded names longer than this are hashed, so that no name exceeds what a
// file name may hold.
constexpr int longestEncodedName = 200;

// One file name per event name: the name percent-encoded down to letters,
// digits, "-" and "_" (so "/", "\", "." and ".." cannot leave the folder or
// name it), or a hash of it when that is too long. The two prefixes keep the
// forms apart and away from the lock file.
QString eventFileName(const QString& name)
{
    const QByteArray encoded = QUrl::toPercentEncoding(name, QByteArray(), QByteArrayLiteral(".~"));
    if (encoded.size() <= longestEncodedName)
        return QStringLiteral("n_") + QString::fromLatin1(encoded);
    return QStringLiteral("h_")
        + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// What stands at an event's path.
enum class EventFile { Missing, Abandoned, Alive };

// The event file at the path, opened without following a link; EACCES for
// another user's file.
std::expected<FileDescriptor, int> openEventFile(const QString& path, int flags, struct stat& status)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(),
                               O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, privateMode));
    if (!file.isOpen())
        return std::unexpected(errno);
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(errno);
    if (!S_ISREG(status.st_mode))
        return std::unexpected(EINVAL);
    if (status.st_uid != ::geteuid())
        return std::unexpected(EACCES);
    return file;
}

// Whether the open event file has a holder; the errno value when the lock
// cannot be tried.
std::expected<EventFile, int> liveness(const FileDescriptor& file, const struct stat& status)
{
    if ((status.st_mode & ~S_IFMT) != privateMode)
        return EventFile::Abandoned;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
        ::flock(file.get(), LOCK_UN);
        return EventFile::Abandoned;
    }
    if (errno == EWOULDBLOCK)
        return EventFile::Alive;
    return std::unexpected(errno);
}

std::expected<void, int> holdShared(const FileDescriptor& file)
{
    while (::flock(file.get(), LOCK_SH) != 0) {
        if (errno != EINTR)
            return std::unexpected(errno);
    }
    return {};
}

// The event file at the path, with what it stands for; no file when it is
// missing.
struct FoundEvent {
    std::optional<FileDescriptor> file;
    EventFile state = EventFile::Missing;
};

std::expected<FoundEvent, int> findEvent(const QString& path)
{
    struct stat status {};
    std::expected<FileDescriptor, int> file = openEventFile(path, 0, status);
    if (!file && file.error() == ENOENT)
        return FoundEvent{};
    if (!file)
        return std::unexpected(file.error());
    const std::expected<EventFile, int> state = liveness(*file, status);
    if (!state)
        return std::unexpected(state.error());
    return FoundEvent{std::move(*file), *state};
}

} // namespace

std::expected<NamedEvent, int> NamedEvent::create(const QString& name)
{
    const std::expected<QString, int> folder = createSystemRootFolder(folderName);
    if (!folder)
        return std::unexpected(folder.error());
    const StoreLock lock(*folder);
    if (const std::expected<void, int> locked = lock.status(); !locked)
        return std::unexpected(locked.error());

    const QString path = QDir(*folder).absoluteFilePath(eventFileName(name));
    const QByteArray nativePath = QFile::encodeName(path);
    const std::expected<FoundEvent, int> found = findEvent(path);
    if (!found)
        return std::unexpected(found.error());
    if (found->state == EventFile::Alive)
        return std::unexpected(EEXIST);
    // A file that its creator left behind goes, so that the name can be made again.
    if (found->state == EventFile::Abandoned && ::unlink(nativePath.constData()) != 0 && errno != ENOENT)
        return std::unexpected(errno);

    struct stat status {};
    std::expected<FileDescriptor, int> file = openEventFile(path, O_CREAT | O_EXCL, status);
    if (!file)
        return std::unexpected(file.error());
    // Exactly private, whatever the creation mask took away.
    std::expected<void, int> held = ::fchmod(file->get(), privateMode) == 0 ? std::expected<void, int>()
                                                                             : std::unexpected(errno);
    if (held)
        held = holdShared(*file);
    if (!held) {
        ::unlink(nativePath.constData());
        return std::unexpected(held.error());
    }
    return NamedEvent(std::move(*file), path);
}

std::expected<NamedEvent, int> NamedEvent::open(const QString& name)
{
    const std::expected<QString, int> folder = systemRootFolderPath(folderName);
    if (!folder)
        return std::unexpected(folder.error());
    // Without the folder no event was ever created; the lock file would
    // need it.
    if (!QFileInfo::exists(*folder))
        return std::unexpected(ENOENT);
    const StoreLock lock(*folder);
    if (const std::expected<void, int> locked = lock.status(); !locked)
        return std::unexpected(locked.error());

    std::expected<FoundEvent, int> found = findEvent(QDir(*folder).absoluteFilePath(eventFileName(name)));
    if (!found)
        return std::unexpected(found.error());
    if (found->state != EventFile::Alive)
        return std::unexpected(ENOENT);
    if (const std::expected<void, int> held = holdShared(*found->file); !held)
        return std::unexpected(held.error());
    return NamedEvent(std::move(*found->file), QString());
}

NamedEvent::NamedEvent(FileDescriptor file, QString ownedPath) : file(std::move(file)), ownedPath(std::move(ownedPath)) {}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : file(std::move(other.file))
    , ownedPath(std::exchange(other.ownedPath, QString()))
{
}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept
{
    if (this != &other) {
        close();
        file = std::move(other.file);
        ownedPath = std::exchange(other.ownedPath, QString());
    }
    return *this;
}

NamedEvent::~NamedEvent()
{
    close();
}

std::expected<void, int> NamedEvent::set()
{
    if (::pwrite(file.get(), &signalledMark, 1, 0) != 1)
        return std::unexpected(errno);
    return {};
}

std::expected<bool, int> NamedEvent::isSignalled() const
{
    char mark = 0;
    const ssize_t count = ::pread(file.get(), &mark, 1, 0);
    if (count < 0)
        return std::unexpected(errno);
    return count == 1 && mark == signalledMark;
}

void NamedEvent::close()
{
    if (!file.isOpen())
        return;
    if (!ownedPath.isEmpty()) {
        // Only the file this handle made: a file that something else put in
        // its place stays.
        const StoreLock lock(QFileInfo(ownedPath).absolutePath());
        struct stat own {};
        struct stat current {};
        if (lock.status() && ::fstat(file.get(), &own) == 0
            && ::lstat(QFile::encodeName(ownedPath).constData(), &current) == 0 && own.st_ino == current.st_ino
            && own.st_dev == current.st_dev)
            ::unlink(QFile::encodeName(ownedPath).constData());
    }
    file = FileDescriptor();
}

} // namespace zentor::winsim
