// A local user's program, for the tests that start it as that user: it
// locks whatever it can open of what its arguments name, says what it holds,
// and keeps it all until its standard input ends.
//
//   foreign_locker exclusive|shared|record [--folders PATH...] [--trees PATH...] [--files PATH...]
//
// exclusive and shared take flock(2) locks; record takes a fcntl(2) record
// lock on the whole file, a write lock where it may write, else a read lock.
// --folders: every folder below each path, the path included; --trees: every
// entry below each path, the path included; --files: each path itself.
// Links below a path are neither followed nor taken. It prints one line per
// entry, "held PATH", "busy PATH" (another holder's lock is in the way) or
// "closed PATH" (it cannot open it), then "ready".
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum class Lock { Exclusive, Shared, Record };
enum class Group { Folders, Trees, Files };

std::vector<int> heldDescriptors;

bool lock(int descriptor, Lock kind, bool writable)
{
    if (kind == Lock::Record) {
        struct flock record {};
        record.l_type = writable ? F_WRLCK : F_RDLCK;
        record.l_whence = SEEK_SET;
        return ::fcntl(descriptor, F_SETLK, &record) == 0;
    }
    return ::flock(descriptor, (kind == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

void take(const std::string& path, Lock kind)
{
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int descriptor = kind == Lock::Record ? ::open(path.c_str(), O_RDWR | flags) : -1;
    const bool writable = descriptor >= 0;
    if (descriptor < 0)
        descriptor = ::open(path.c_str(), O_RDONLY | flags);
    const char* outcome = "closed";
    if (descriptor >= 0 && lock(descriptor, kind, writable)) {
        heldDescriptors.push_back(descriptor);
        outcome = "held";
    } else if (descriptor >= 0) {
        ::close(descriptor);
        outcome = "busy";
    }
    std::printf("%s %s\n", outcome, path.c_str());
}

void takeBelow(const std::filesystem::path& top, Lock kind, bool foldersOnly)
{
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(top, error)))
        take(top.string(), kind);
    std::filesystem::recursive_directory_iterator entries(
        top, std::filesystem::directory_options::skip_permission_denied, error);
    for (const std::filesystem::recursive_directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::filesystem::file_status status = entries->symlink_status(error);
        if (error || std::filesystem::is_symlink(status))
            continue;
        if (!foldersOnly || std::filesystem::is_directory(status))
            take(entries->path().string(), kind);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    const std::string_view kindName = argv[1];
    const Lock kind = kindName == "exclusive" ? Lock::Exclusive : kindName == "shared" ? Lock::Shared : Lock::Record;
    Group group = Group::Files;
    for (int index = 2; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--folders")
            group = Group::Folders;
        else if (argument == "--trees")
            group = Group::Trees;
        else if (argument == "--files")
            group = Group::Files;
        else if (group == Group::Files)
            take(argv[index], kind);
        else
            takeBelow(argv[index], kind, group == Group::Folders);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
