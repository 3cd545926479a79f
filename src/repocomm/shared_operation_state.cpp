/*
 * Keeps one operation's status, progress, error and abort request, and reports each change through
 * a signal. Every writer checks under the lock whether the status is final already and drops its
 * change if so. finish stores an outcome together with the final status, and announceStatus sends
 * statusChagned and, for a final status, finished.
 */
#include "repocomm/shared_operation_state.h"

namespace zentor::repocomm {

status::OperationStatus SharedOperationState::getStatus() const
{
    std::lock_guard lock(mutex);
    return status;
}

bool SharedOperationState::isAbortRequested() const
{
    std::lock_guard lock(mutex);
    return abortFlag;
}

void SharedOperationState::requestAbort()
{
    {
        std::lock_guard lock(mutex);
        abortFlag = true;
    }
    emit abortRequested();
}

void SharedOperationState::setStatus(status::OperationStatus newStatus)
{
    {
        std::lock_guard lock(mutex);
        // Once final, later reports are dropped; for example, Running after Cancelled changes
        // nothing and emits nothing.
        if (status::isFinal(status))
            return;
        status = newStatus;
    }
    // newStatus may itself be final, and then finished follows statusChagned.
    announceStatus(status::isFinal(newStatus));
}

void SharedOperationState::setError(const Error& newError)
{
    const auto finalStatus = newError.code == error::ErrorCode::OperationCancelled
                                 ? status::OperationStatus::Cancelled
                                 : status::OperationStatus::Finished;
    finish(finalStatus, [this, &newError] { error = newError; });
}

void SharedOperationState::setProgress(quint64 current, quint64 max)
{
    {
        std::lock_guard lock(mutex);
        if (status::isFinal(status))
            return;
        currentProgress = current;
        maxProgress = max;
    }
    emit progressChanged(current, max);
}

bool SharedOperationState::finish(status::OperationStatus finalStatus, const std::function<void()>& storeOutcome)
{
    {
        std::lock_guard lock(mutex);
        if (status::isFinal(status))
            return false;
        // Runs while still locked, so no reader sees the final status without its outcome.
        storeOutcome();
        status = finalStatus;
    }
    announceStatus(true);
    return true;
}

void SharedOperationState::announceStatus(bool final)
{
    emit statusChagned();
    if (final)
        emit finished();
}

} // namespace zentor::repocomm
