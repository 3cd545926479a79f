/*
 * Clears group and other write bits from every later creation through umask.
 */
#include "platform/creation_mask.h"

#include <sys/stat.h>

namespace zentor::platform {

void restrictCreationMask()
{
    ::umask(022);
}

} // namespace zentor::platform
