/*
 * Wraps platform::createSymbolicLink, turning its error into a warning and false.
 */
#include "util/symbolic_link.h"

#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "util/log_categories.h"

namespace zentor::util {

bool createSymbolicLink(const QString& target, const QString& linkPath)
{
    if (const auto created = platform::createSymbolicLink(target, linkPath); !created) {
        qCWarning(utilWinLog) << "Failed to create symbolic link" << linkPath << ":"
                              << platform::systemErrorText(created.error());
        // The link path and the system error text are logged; the error code itself is not
        // returned.
        return false;
    }
    return true;
}

} // namespace zentor::util
