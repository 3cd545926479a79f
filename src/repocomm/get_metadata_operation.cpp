/*
 * Returns the download's metadata from the shared state, unless the handle's resultMisuse check
 * yields an error, which is returned instead.
 */
#include "repocomm/get_metadata_operation.h"

namespace zentor::repocomm {

GetMetadataOperation::GetMetadataOperation(std::shared_ptr<SharedGetMetadataState> state)
    : OperationHandle(state.get()), state(std::move(state))
{
}

std::expected<RepositoryMetadata, Error> GetMetadataOperation::getResult() const
{
    if (const std::optional<Error> misuse = resultMisuse())
        return std::unexpected(*misuse);
    return state->getResult();
}

} // namespace zentor::repocomm
