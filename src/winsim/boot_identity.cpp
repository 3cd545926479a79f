#include "winsim/boot_identity.h"

#include "winsim/store_file.h"

#include <cerrno>
#include <ctime>

namespace zentor::winsim {

std::expected<QString, int> currentBootId()
{
    const auto contents = readStoreFile(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!contents)
        return std::unexpected(contents.error());
    const QString id = contents->has_value() ? QString::fromLatin1(**contents).trimmed() : QString();
    if (id.isEmpty())
        return std::unexpected(ENOENT);
    return id;
}

std::expected<qint64, int> secondsSinceBoot()
{
    timespec uptime{};
    if (::clock_gettime(CLOCK_BOOTTIME, &uptime) != 0)
        return std::unexpected(errno);
    return qint64(uptime.tv_sec);
}

} // namespace zentor::winsim
