#include "platform/file_descriptor.h"

#include <unistd.h>

namespace zentor::platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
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

} // namespace zentor::platform
