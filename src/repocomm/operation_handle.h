#pragma once

#include "repocomm/error.h"
#include "repocomm/operation_status.h"
#include "repocomm/shared_operation_state.h"

#include <QMetaObject>
#include <QObject>

#include <optional>

// What the two operation handles (package download, metadata download) do
// alike with their shared state.
namespace zentor::repocomm {

// Forwards the state's signals to the handle. A state that is final already
// ended before anybody could listen: its end is announced once more from the
// event loop (the handle's onFinished ignores a second call).
template <typename Handle>
void connectOperationHandle(Handle& handle, SharedOperationState* state)
{
    if (!state)
        return;
    QObject::connect(state, &SharedOperationState::finished, &handle, &Handle::onFinished);
    QObject::connect(state, &SharedOperationState::statusChagned, &handle, &Handle::statusChagned);
    QObject::connect(state, &SharedOperationState::progressChanged, &handle, &Handle::progressChanged);
    if (status::isFinal(state->getStatus()))
        QMetaObject::invokeMethod(&handle, &Handle::onFinished, Qt::QueuedConnection);
}

// The error of asking for a result without a state or before the end.
std::optional<Error> resultMisuse(const SharedOperationState* state, bool finished);
// Requests the abort; an error only without a state.
std::optional<Error> requestAbortOf(SharedOperationState* state);
// Cancelled without a state.
status::OperationStatus statusOf(const SharedOperationState* state);

} // namespace zentor::repocomm
