/*
 * Prints a download id as nothing but its UUID's text.
 */
#include "repocomm/download_id.h"

namespace zentor::repocomm {

QDebug operator<<(QDebug debug, const DownloadId& id)
{
    return debug << id.uuid.toString();
}

} // namespace zentor::repocomm
