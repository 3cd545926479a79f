#include "platform/file_below.h"

#include "platform/path_steps.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

std::unexpected<FileBelowFailure> failed(FileBelowFailure::Cause cause, int code = 0)
{
    return std::unexpected(FileBelowFailure{cause, code});
}

} // namespace

std::expected<FileDescriptor, FileBelowFailure> openRegularFileBelow(int folder, const QString& path)
{
    // Bytes that read back as another text would open another file.
    if (!reachesTheSystemWhole(path))
        return failed(FileBelowFailure::Cause::System, EINVAL);
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    FileDescriptor file(int(::syscall(SYS_openat2, folder, QFile::encodeName(path).constData(), &how, sizeof how)));
    if (!file.isOpen())
        return errno == EXDEV ? failed(FileBelowFailure::Cause::LeadsOut)
                              : failed(FileBelowFailure::Cause::System, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return failed(FileBelowFailure::Cause::System, errno);
    if (!S_ISREG(status.st_mode))
        return failed(FileBelowFailure::Cause::NoRegularFile);
    struct stat folderStatus {};
    if (::fstat(folder, &folderStatus) != 0)
        return failed(FileBelowFailure::Cause::System, errno);
    if (status.st_uid != folderStatus.st_uid && (status.st_mode & S_IROTH) == 0)
        return std::unexpected(FileBelowFailure{.cause = FileBelowFailure::Cause::NotReadableByTheFolderOwner,
                                                .folderOwner = folderStatus.st_uid});
    return file;
}

} // namespace zentor::platform
