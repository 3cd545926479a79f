#pragma once

#include "repocomm/error.h"
#include "repocomm/operation_handle.h"
#include "repocomm/shared_download_state.h"

#include <memory>
#include <optional>

namespace zentor::repocomm {

// The caller's handle on one package download.
class DownloadOperation : public OperationHandle {
    Q_OBJECT
public:
    explicit DownloadOperation(std::shared_ptr<SharedDownloadState> state);

    // Empty means the file was downloaded completely.
    std::optional<Error> getResult() const;

private:
    std::shared_ptr<SharedDownloadState> state;
};

} // namespace zentor::repocomm
