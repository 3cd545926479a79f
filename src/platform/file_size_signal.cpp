/*
 * Sets SIGXFSZ to be ignored for the whole process.
 */
#include "platform/file_size_signal.h"

#include <csignal>

namespace zentor::platform {

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace zentor::platform
