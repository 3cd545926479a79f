#include "platform/file_below.h"

#include "platform/path_steps.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// As many links in a row as the system follows before it gives up.
constexpr int maxLinksInARow = 40;

std::unexpected<FileBelowFailure> failed(FileBelowFailure::Cause cause, int code = 0)
{
    return std::unexpected(FileBelowFailure{.cause = cause, .code = code});
}

// What the relative path names below the folder, opened with the flags;
// never anything outside the folder.
std::expected<FileDescriptor, FileBelowFailure> openBelow(int folder, const QByteArray& path, quint64 flags)
{
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    FileDescriptor opened(int(::syscall(SYS_openat2, folder, path.constData(), &how, sizeof how)));
    if (!opened.isOpen())
        return errno == EXDEV ? failed(FileBelowFailure::Cause::LeadsOut)
                              : failed(FileBelowFailure::Cause::System, errno);
    return opened;
}

// Whose file this is, and who could read it: the owner of each folder that
// it was put in could, as that user's own file or as one that everyone may
// read; and in a folder where others than its owner may write, only the
// latter counts, since any of them could have put a name for it there.
std::optional<FileBelowFailure> unreadableFor(const struct stat& file, const struct stat& repository,
                                              const struct stat& holding, const QByteArray& holdingPath)
{
    if ((file.st_mode & S_IROTH) != 0)
        return std::nullopt;
    const QString shownPath = QDir::cleanPath(QFile::decodeName(holdingPath));
    const auto notReadable = [&](const struct stat& folder, const QString& path, bool othersWrite) {
        return FileBelowFailure{.cause = FileBelowFailure::Cause::NotReadableByTheFolderOwner,
                                .folderOwner = folder.st_uid,
                                .folder = path,
                                .othersMayWrite = othersWrite};
    };
    if (file.st_uid != repository.st_uid)
        return notReadable(repository, QString(), false);
    if (file.st_uid != holding.st_uid)
        return notReadable(holding, shownPath, false);
    if ((holding.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return notReadable(holding, shownPath, true);
    return std::nullopt;
}

} // namespace

std::expected<FileDescriptor, FileBelowFailure> openRegularFileBelow(int folder, const QString& path)
{
    // Bytes that read back as another text would open another file.
    if (!reachesTheSystemWhole(path))
        return failed(FileBelowFailure::Cause::System, EINVAL);
    // The file is opened from the folder that holds its name, so that it is
    // known who could have put that name there: a link at the end of the
    // path is followed as the system follows it, from the folder that holds
    // the link, and never out of the repository's folder.
    QByteArray current = QFile::encodeName(path);
    for (int link = 0; link <= maxLinksInARow; ++link) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray holdingPath = slash < 0 ? QByteArray(".") : current.left(slash + 1);
        const QByteArray name = current.mid(slash + 1);
        if (name.isEmpty() || name == "." || name == "..") {
            // A folder's own name, which no regular file has.
            const std::expected<FileDescriptor, FileBelowFailure> whole = openBelow(folder, current, O_PATH);
            if (!whole)
                return std::unexpected(whole.error());
            return failed(FileBelowFailure::Cause::NoRegularFile);
        }
        const std::expected<FileDescriptor, FileBelowFailure> holding =
            openBelow(folder, holdingPath, O_PATH | O_DIRECTORY);
        if (!holding)
            return std::unexpected(holding.error());
        FileDescriptor file(
            ::openat(holding->get(), name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
        if (!file.isOpen()) {
            if (errno != ELOOP)
                return failed(FileBelowFailure::Cause::System, errno);
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(holding->get(), name.constData(), target, sizeof target);
            if (length < 0)
                return failed(FileBelowFailure::Cause::System, errno);
            if (length == 0 || target[0] == '/')
                return failed(FileBelowFailure::Cause::LeadsOut);
            current = holdingPath + (holdingPath.endsWith('/') ? "" : "/") + QByteArray(target, length);
            continue;
        }
        struct stat status {};
        struct stat repositoryStatus {};
        struct stat holdingStatus {};
        if (::fstat(file.get(), &status) != 0 || ::fstat(folder, &repositoryStatus) != 0
            || ::fstat(holding->get(), &holdingStatus) != 0)
            return failed(FileBelowFailure::Cause::System, errno);
        if (!S_ISREG(status.st_mode))
            return failed(FileBelowFailure::Cause::NoRegularFile);
        if (const std::optional<FileBelowFailure> unreadable =
                unreadableFor(status, repositoryStatus, holdingStatus, holdingPath))
            return std::unexpected(*unreadable);
        return file;
    }
    return failed(FileBelowFailure::Cause::System, ELOOP);
}

} // namespace zentor::platform
