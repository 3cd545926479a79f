#include "registry/registry_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be expanded outside any namespace.
static void initRegistrySchemaResources()
{
    Q_INIT_RESOURCE(registry_schema);
}

namespace zentor::registry {

void ensureSchemaResources()
{
    static const bool registered = (initRegistrySchemaResources(), true);
    Q_UNUSED(registered);
}

} // namespace zentor::registry
