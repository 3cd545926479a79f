/*
 * Registers the download id, error and optional error with Qt's meta-type system under full names,
 * once per process.
 */
#include "repocomm/meta_types.h"

#include "repocomm/download_id.h"
#include "repocomm/error.h"

#include <QMetaType>

namespace zentor::repocomm {

void registerMetaTypes()
{
    // A function-local static is initialized once, so repeated calls register nothing again.
    static const bool registered = [] {
        qRegisterMetaType<DownloadId>("zentor::repocomm::DownloadId");
        qRegisterMetaType<Error>("zentor::repocomm::Error");
        qRegisterMetaType<std::optional<Error>>("std::optional<zentor::repocomm::Error>");
        return true;
    }();
    (void)registered;
}

} // namespace zentor::repocomm
