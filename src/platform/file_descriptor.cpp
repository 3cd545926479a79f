/*
 * Owns a descriptor and closes it once, by whichever holder has it last. A move hands the
 * descriptor over through release, which leaves -1 behind. descriptorsLeft tests the limit by
 * briefly holding that many opens.
 */
#include "platform/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zentor::platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this check, a self-move would close the descriptor it goes on holding.
    if (this != &other) {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

int FileDescriptor::release()
{
    const int held = descriptor;
    descriptor = -1;
    return held;
}

std::expected<void, int> descriptorsLeft(int count)
{
    std::vector<FileDescriptor> taken;
    taken.reserve(std::size_t(count));
    for (int each = 0; each < count; ++each) {
        // Every descriptor taken closes when the vector goes, on success and on failure alike.
        taken.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!taken.back().isOpen())
            return std::unexpected(errno);
    }
    return {};
}

} // namespace zentor::platform
