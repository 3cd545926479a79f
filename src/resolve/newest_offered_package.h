#pragma once

#include "types/repository_package.h"

#include <QString>

#include <optional>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::resolve {

// The offered entry of the name that a download fetches: the newest among
// the repository packages (findNewestPackageId). Nothing when none is offered
// or its record does not load.
std::optional<repocomm::RepositoryPackage> newestOfferedPackage(const registry::PackageRegistry& registry,
                                                                const QString& name);

} // namespace zentor::resolve
