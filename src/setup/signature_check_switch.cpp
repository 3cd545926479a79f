/*
 * Turns the command-line switch and an environment switch into one answer; only the disabled path
 * reaches the warning.
 */
#include "setup/signature_check_switch.h"

#include "op/operation_logging.h"
#include "util/environment_switches.h"

namespace zentor::op {

bool isSignatureCheckEnabled(bool noSignatureCheck)
{
    const bool disabledByEnvironment = env::signatureCheckDisabled();
    if (!disabledByEnvironment && !noSignatureCheck)
        return true;
    qCWarning(lcOperationSetup) << "Package signature check is disabled.";
    return false;
}

} // namespace zentor::op
