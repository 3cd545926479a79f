/*
 * Sets SIGPIPE to be ignored for the whole process.
 */
#include "platform/broken_pipe.h"

#include <csignal>

namespace zentor::platform {

void ignoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace zentor::platform
