/*
 * Gives operations that cannot stop a default abort that only logs at debug level.
 */
#include "op/operation.h"

#include "op/operation_logging.h"

Q_LOGGING_CATEGORY(lcOperationSetup, "zentor.operation.setup", QtInfoMsg)

namespace zentor::op {

void Operation::abort()
{
    qCDebug(lcOperationSetup) << "Operation abort is not supported.";
}

} // namespace zentor::op
