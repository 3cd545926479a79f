/*
 * Relays a shared operation state's finished, status and progress signals through a handle, and
 * reports the misuse of asking for a result without a state or before the end. onFinished emits
 * finished() only the first time it runs, so the state's signal and the queued call from the
 * constructor cannot both announce the end.
 */
#include "repocomm/operation_handle.h"

#include <QMetaObject>

namespace zentor::repocomm {

OperationHandle::OperationHandle(SharedOperationState* state) : operationState(state)
{
    if (!state)
        return;
    connect(state, &SharedOperationState::finished, this, &OperationHandle::onFinished);
    connect(state, &SharedOperationState::statusChagned, this, &OperationHandle::statusChagned);
    connect(state, &SharedOperationState::progressChanged, this, &OperationHandle::progressChanged);
    // A state that is final already sent its finished signal before these connections existed, so
    // the queued call announces it once the event loop runs.
    if (status::isFinal(state->getStatus()))
        QMetaObject::invokeMethod(this, &OperationHandle::onFinished, Qt::QueuedConnection);
}

void OperationHandle::onFinished()
{
    if (finishedFlag)
        return;
    finishedFlag = true;
    emit finished();
}

std::optional<Error> OperationHandle::resultMisuse() const
{
    if (!operationState)
        return Error(error::ErrorCode::InvalidOperation, QStringLiteral("getResult called on invalid operation"));
    if (!finishedFlag)
        return Error(error::ErrorCode::OperationNotReady,
                     QStringLiteral("getResult called while operation in process"));
    return std::nullopt;
}

std::optional<Error> OperationHandle::abort()
{
    if (!operationState)
        return Error(error::ErrorCode::InvalidOperation, QStringLiteral("abort called on invalid operation"));
    operationState->requestAbort();
    return std::nullopt;
}

status::OperationStatus OperationHandle::getStatus() const
{
    return operationState ? operationState->getStatus() : status::OperationStatus::Cancelled;
}

} // namespace zentor::repocomm
