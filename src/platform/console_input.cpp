#include "platform/console_input.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace zentor::platform {

bool isStdoutTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

std::size_t readStandardInput(char* buffer, std::size_t size)
{
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, size);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            return 0;
    }
}

InputWait waitForStandardInput(int wakeFd, int timeoutMs)
{
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (true) {
        const int result = ::poll(fds, wakeFd < 0 ? 1 : 2, timeoutMs);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return InputWait::Readable; // a read will report the failure as the end
        if (result == 0)
            return InputWait::TimedOut;
        // A hang-up or a closed descriptor is readable too: the read sees the end.
        if (fds[0].revents != 0)
            return InputWait::Readable;
        return InputWait::Woken;
    }
}

} // namespace zentor::platform
