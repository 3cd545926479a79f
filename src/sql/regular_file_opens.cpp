#include "sql/regular_file_opens.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dovrel4::util {

namespace {

// The form of the "open" system call in SQLite's unix VFS.
using OpenCall = int (*)(const char* path, int flags, int mode);

std::atomic<OpenCall> systemOpen{nullptr};

// The devices that SQLite itself opens by name: for randomness, and to keep
// the standard descriptors taken.
bool isSqlitesOwnDevice(const char* path)
{
    return std::strcmp(path, "/dev/urandom") == 0 || std::strcmp(path, "/dev/null") == 0;
}

int openRegularOnly(const char* path, int flags, int mode)
{
    const int descriptor = systemOpen.load()(path, flags | O_NONBLOCK, mode);
    if (descriptor < 0)
        return descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int code = errno;
        ::close(descriptor);
        errno = code;
        return -1;
    }
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode) && !isSqlitesOwnDevice(path)) {
        ::close(descriptor);
        errno = EINVAL;
        return -1;
    }
    // As SQLite asked for it: blocking, unless it asked otherwise.
    if (!(flags & O_NONBLOCK))
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

bool install()
{
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xGetSystemCall)
        return false;
    systemOpen = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
    return systemOpen.load()
        && vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openRegularOnly)) == SQLITE_OK;
}

} // namespace

void openOnlyRegularDatabaseFiles()
{
    // Once: a second hook would wrap the first.
    [[maybe_unused]] static const bool installed = install();
}

} // namespace dovrel4::util
