#include "repocomm/operation_handle.h"

namespace zentor::repocomm {

std::optional<Error> resultMisuse(const SharedOperationState* state, bool finished)
{
    if (!state)
        return Error(error::ErrorCode::InvalidOperation, QStringLiteral("getResult called on invalid operation"));
    if (!finished)
        return Error(error::ErrorCode::OperationNotReady,
                     QStringLiteral("getResult called while operation in process"));
    return std::nullopt;
}

std::optional<Error> requestAbortOf(SharedOperationState* state)
{
    if (!state)
        return Error(error::ErrorCode::InvalidOperation, QStringLiteral("abort called on invalid operation"));
    state->requestAbort();
    return std::nullopt;
}

status::OperationStatus statusOf(const SharedOperationState* state)
{
    return state ? state->getStatus() : status::OperationStatus::Cancelled;
}

} // namespace zentor::repocomm
