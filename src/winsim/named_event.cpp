#include "winsim/named_event.h"

#include "winsim/system_root.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Liveness: every handle holds a shared lock on the event's file, so a file
// that an exclusive lock can be taken on has no holder left: its creator died
// without closing it. Creating, opening and removing run under an exclusive
// lock of the folder's lock file, so those tests never race each other;
// setting and testing an event need no lock (one byte, read or written whole).

namespace zentor::winsim {

namespace {

const QString folderName = QStringLiteral("events");
const QString folderLockName = QStringLiteral(".lock");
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

int openPath(const QString& path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0666);
}

// The exclusive lock of the events folder, released when it goes.
class FolderLock {
public:
    static std::expected<FolderLock, int> take(const QString& folder)
    {
        const int descriptor = openPath(QDir(folder).absoluteFilePath(folderLockName), O_RDWR | O_CREAT);
        if (descriptor < 0)
            return std::unexpected(errno);
        while (::flock(descriptor, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(descriptor);
                return std::unexpected(error);
            }
        }
        return FolderLock(descriptor);
    }

    FolderLock(FolderLock&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock& operator=(FolderLock&&) = delete;
    ~FolderLock()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }

private:
    explicit FolderLock(int descriptor) : descriptor(descriptor) {}
    int descriptor;
};

// Whether the open event file has no holder; the errno value when the lock
// cannot be tried.
std::expected<bool, int> hasNoHolder(int descriptor)
{
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        ::flock(descriptor, LOCK_UN);
        return true;
    }
    if (errno == EWOULDBLOCK)
        return false;
    return std::unexpected(errno);
}

std::expected<void, int> holdShared(int descriptor)
{
    while (::flock(descriptor, LOCK_SH) != 0) {
        if (errno != EINTR)
            return std::unexpected(errno);
    }
    return {};
}

// Removes a file whose creator died, so that its name can be created again.
// EEXIST when the event of that name is alive.
std::expected<void, int> clearLeftover(const QString& path)
{
    const int descriptor = openPath(path, O_RDWR);
    if (descriptor < 0)
        return errno == ENOENT ? std::expected<void, int>() : std::unexpected(errno);
    const std::expected<bool, int> abandoned = hasNoHolder(descriptor);
    ::close(descriptor);
    if (!abandoned)
        return std::unexpected(abandoned.error());
    if (!*abandoned)
        return std::unexpected(EEXIST);
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return std::unexpected(errno);
    return {};
}

} // namespace

std::expected<NamedEvent, int> NamedEvent::create(const QString& name)
{
    const std::expected<QString, int> folder = createSystemRootFolder(folderName);
    if (!folder)
        return std::unexpected(folder.error());
    const std::expected<FolderLock, int> lock = FolderLock::take(*folder);
    if (!lock)
        return std::unexpected(lock.error());

    const QString path = QDir(*folder).absoluteFilePath(eventFileName(name));
    if (const std::expected<void, int> cleared = clearLeftover(path); !cleared)
        return std::unexpected(cleared.error());
    const int descriptor = openPath(path, O_RDWR | O_CREAT | O_EXCL);
    if (descriptor < 0)
        return std::unexpected(errno);
    if (const std::expected<void, int> held = holdShared(descriptor); !held) {
        ::close(descriptor);
        ::unlink(QFile::encodeName(path).constData());
        return std::unexpected(held.error());
    }
    return NamedEvent(descriptor, path);
}

std::expected<NamedEvent, int> NamedEvent::open(const QString& name)
{
    const std::expected<QString, int> folder = systemRootFolderPath(folderName);
    if (!folder)
        return std::unexpected(folder.error());
    const QString path = QDir(*folder).absoluteFilePath(eventFileName(name));
    // Without the folder no event was ever created; the lock file would
    // need it.
    if (!QFileInfo::exists(*folder))
        return std::unexpected(ENOENT);
    const std::expected<FolderLock, int> lock = FolderLock::take(*folder);
    if (!lock)
        return std::unexpected(lock.error());

    const int descriptor = openPath(path, O_RDWR);
    if (descriptor < 0)
        return std::unexpected(errno);
    const std::expected<bool, int> abandoned = hasNoHolder(descriptor);
    std::expected<void, int> held;
    if (!abandoned)
        held = std::unexpected(abandoned.error());
    else if (*abandoned)
        held = std::unexpected(ENOENT);
    else
        held = holdShared(descriptor);
    if (!held) {
        ::close(descriptor);
        return std::unexpected(held.error());
    }
    return NamedEvent(descriptor, QString());
}

NamedEvent::NamedEvent(int descriptor, QString ownedPath) : descriptor(descriptor), ownedPath(std::move(ownedPath)) {}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
    , ownedPath(std::exchange(other.ownedPath, QString()))
{
}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept
{
    if (this != &other) {
        close();
        descriptor = std::exchange(other.descriptor, -1);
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
    if (::pwrite(descriptor, &signalledMark, 1, 0) != 1)
        return std::unexpected(errno);
    return {};
}

std::expected<bool, int> NamedEvent::isSignalled() const
{
    char mark = 0;
    const ssize_t count = ::pread(descriptor, &mark, 1, 0);
    if (count < 0)
        return std::unexpected(errno);
    return count == 1 && mark == signalledMark;
}

void NamedEvent::close()
{
    if (descriptor < 0)
        return;
    if (!ownedPath.isEmpty()) {
        // Only the file this handle made: a file that something else put in
        // its place stays.
        const std::expected<FolderLock, int> lock = FolderLock::take(QFileInfo(ownedPath).absolutePath());
        struct stat own {};
        struct stat current {};
        if (lock && ::fstat(descriptor, &own) == 0
            && ::stat(QFile::encodeName(ownedPath).constData(), &current) == 0 && own.st_ino == current.st_ino
            && own.st_dev == current.st_dev)
            ::unlink(QFile::encodeName(ownedPath).constData());
    }
    ::close(descriptor);
    descriptor = -1;
}

} // namespace zentor::winsim
