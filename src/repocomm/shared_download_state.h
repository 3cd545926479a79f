#pragma once

#include "repocomm/shared_operation_state.h"

#include <optional>

namespace zentor::repocomm {

// The shared state of one package download; used on the main thread only.
class SharedDownloadState : public SharedOperationState {
    Q_OBJECT
public:
    SharedDownloadState() = default;

    std::optional<Error> getError() const;
};

} // namespace zentor::repocomm
