#pragma once

#include "repocomm/error.h"
#include "repocomm/operation_handle.h"
#include "repocomm/repository_metadata.h"
#include "repocomm/shared_get_metadata_state.h"

#include <expected>
#include <memory>

namespace zentor::repocomm {

// The caller's handle on one metadata download; its signals always come on
// the thread that made it, also when a reader on a pool thread ends it.
class GetMetadataOperation : public OperationHandle {
    Q_OBJECT
public:
    explicit GetMetadataOperation(std::shared_ptr<SharedGetMetadataState> state);

    bool isFinished() const { return finishedFlag; }
    std::expected<RepositoryMetadata, Error> getResult() const;

private:
    std::shared_ptr<SharedGetMetadataState> state;
};

} // namespace zentor::repocomm
