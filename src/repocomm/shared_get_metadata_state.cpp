/*
 * Stores and returns the outcome of a metadata download, using the base state's finish so that
 * only the first final report counts.
 */
#include "repocomm/shared_get_metadata_state.h"

namespace zentor::repocomm {

void SharedGetMetadataState::setResult(const RepositoryMetadata& metadata)
{
    // The lambda runs under the mutex and only while the state is not final, so metadata is copied
    // into result at most once.
    finish(status::OperationStatus::Finished, [this, &metadata] { result = metadata; });
}

std::expected<RepositoryMetadata, Error> SharedGetMetadataState::getResult() const
{
    std::lock_guard lock(mutex);
    if (error)
        return std::unexpected(*error);
    if (result)
        return *result;
    return std::unexpected(Error(error::ErrorCode::DownloadError, QString()));
}

} // namespace zentor::repocomm
