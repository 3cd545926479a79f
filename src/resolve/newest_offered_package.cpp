#include "resolve/newest_offered_package.h"

#include "registry/package_registry.h"

namespace zentor::resolve {

std::optional<repocomm::RepositoryPackage> newestOfferedPackage(const registry::PackageRegistry& registry,
                                                                const QString& name)
{
    const std::optional<int> id = registry.findNewestPackageId(name, registry::PackageFilter::Repository);
    return id ? registry.loadRepositoryPackage(*id) : std::nullopt;
}

} // namespace zentor::resolve
