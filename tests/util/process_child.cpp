// Runs until a signal ends it, printing "ready" once it is set up.
//   --ignore-term       ignore SIGTERM, so that only SIGKILL ends it
//   --hold-open FILE    keep FILE open
//   --hold-mapped FILE  keep FILE mapped into memory, with no descriptor open
// A copy of the program holds its own executable.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-term") == 0) {
            std::signal(SIGTERM, SIG_IGN);
        } else if (std::strcmp(argv[i], "--hold-open") == 0 && i + 1 < argc) {
            if (::open(argv[++i], O_RDONLY) < 0)
                return 2;
        } else if (std::strcmp(argv[i], "--hold-mapped") == 0 && i + 1 < argc) {
            const int file = ::open(argv[++i], O_RDONLY);
            if (file < 0 || ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, file, 0) == MAP_FAILED)
                return 2;
            ::close(file);
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
