/*
 * Wakes a thread that polls readFd(): wake puts one byte in the non-blocking pipe, and drain reads
 * them all back, counting one wake-up per byte.
 */
#include "platform/wake_pipe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zentor::platform {

WakePipe::WakePipe()
{
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        fds[0] = fds[1] = -1;
}

WakePipe::~WakePipe()
{
    for (int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void WakePipe::wake() const
{
    // errno is put back because a signal handler may interrupt code that still reads it.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(fds[1], &byte, 1);
    errno = savedErrno;
}

int WakePipe::drain() const
{
    int count = 0;
    char bytes[64];
    while (true) {
        const ssize_t got = ::read(fds[0], bytes, sizeof bytes);
        if (got > 0) {
            count += static_cast<int>(got);
            continue;
        }
        // EAGAIN on the emptied pipe, or any other failure, ends the drain.
        if (got < 0 && errno == EINTR)
            continue;
        return count;
    }
}

} // namespace zentor::platform
