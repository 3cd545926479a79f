/*
 * A handle on one download reads its result from the state it shares with the downloader.
 */
#include "repocomm/download_operation.h"

namespace zentor::repocomm {

DownloadOperation::DownloadOperation(std::shared_ptr<SharedDownloadState> state)
    : OperationHandle(state.get()), state(std::move(state))
{
}

std::optional<Error> DownloadOperation::getResult() const
{
    // A misuse reported by the handle is returned ahead of the download's own error.
    if (const std::optional<Error> misuse = resultMisuse())
        return misuse;
    return state->getError();
}

} // namespace zentor::repocomm
