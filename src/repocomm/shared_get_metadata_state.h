#pragma once

#include "repocomm/repository_metadata.h"
#include "repocomm/shared_operation_state.h"

#include <expected>
#include <optional>

namespace zentor::repocomm {

// The shared state of one metadata download: written by the provider on the
// main thread and by a reader on a pool thread; its signals reach the handle
// queued on the main thread.
class SharedGetMetadataState : public SharedOperationState {
    Q_OBJECT
public:
    SharedGetMetadataState() = default;

    // Ends the operation as Finished with the metadata, unless it ended before.
    void setResult(const RepositoryMetadata& metadata);
    // The error when there is one, else the metadata, else an empty
    // DownloadError (the state was finished without either).
    std::expected<RepositoryMetadata, Error> getResult() const;

private:
    std::optional<RepositoryMetadata> result; // guarded by mutex
};

} // namespace zentor::repocomm
