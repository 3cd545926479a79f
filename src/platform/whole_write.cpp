/*
 * Calls ::write again from where the last one stopped until size bytes are out; EINTR retries, and
 * any other failure returns that call's errno at once.
 */
#include "platform/whole_write.h"

#include <cerrno>
#include <unistd.h>

namespace zentor::platform {

std::expected<void, int> writeWhole(int descriptor, const char* data, qint64 size)
{
    for (qint64 written = 0; written < size;) {
        const ssize_t count = ::write(descriptor, data + written, size_t(size - written));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno);
        }
        written += count;
    }
    return {};
}

} // namespace zentor::platform
