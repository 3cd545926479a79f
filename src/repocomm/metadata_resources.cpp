#include "repocomm/metadata_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be expanded outside any namespace.
static void initMetadataQueryResources()
{
    Q_INIT_RESOURCE(metadata_queries);
}

namespace zentor::repocomm {

void ensureMetadataQueryResources()
{
    static const bool registered = (initMetadataQueryResources(), true);
    Q_UNUSED(registered);
}

} // namespace zentor::repocomm
