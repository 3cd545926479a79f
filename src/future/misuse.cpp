/*
 * Ends the process through qFatal, passing the message as a %s argument.
 */
#include "future/misuse.h"

#include <QtGlobal>

namespace zel_future::impl {

void fatalMisuse(const char* message)
{
    qFatal("%s", message);
}

} // namespace zel_future::impl
