/*
 * The C library's message for an errno value, decoded from the locale's encoding.
 */
#include "platform/system_error.h"

#include <cstring>

namespace zentor::platform {

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace zentor::platform
