#include "repocomm/download_operation.h"

#include "repocomm/operation_handle.h"

namespace zentor::repocomm {

DownloadOperation::DownloadOperation(std::shared_ptr<SharedDownloadState> state) : state(std::move(state))
{
    connectOperationHandle(*this, this->state.get());
}

void DownloadOperation::onFinished()
{
    if (finishedFlag)
        return;
    finishedFlag = true;
    emit finished();
}

std::optional<Error> DownloadOperation::getResult() const
{
    if (const std::optional<Error> misuse = resultMisuse(state.get(), finishedFlag))
        return misuse;
    return state->getError();
}

std::optional<Error> DownloadOperation::abort()
{
    return requestAbortOf(state.get());
}

status::OperationStatus DownloadOperation::getStatus() const
{
    return statusOf(state.get());
}

} // namespace zentor::repocomm
