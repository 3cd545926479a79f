/*
 * Reads the boot-time clock, which counts time suspended, and returns whole seconds with the
 * nanoseconds dropped.
 */
#include "winsim/boot_identity.h"

#include <cerrno>
#include <ctime>

namespace zentor::winsim {

std::expected<qint64, int> secondsSinceBoot()
{
    timespec uptime{};
    if (::clock_gettime(CLOCK_BOOTTIME, &uptime) != 0)
        return std::unexpected(errno);
    return qint64(uptime.tv_sec);
}

} // namespace zentor::winsim
