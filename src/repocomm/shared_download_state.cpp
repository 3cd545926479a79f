/*
 * Reads the download's error, if any, under the shared state's mutex.
 */
#include "repocomm/shared_download_state.h"

namespace zentor::repocomm {

std::optional<Error> SharedDownloadState::getError() const
{
    std::lock_guard lock(mutex);
    return error;
}

} // namespace zentor::repocomm
