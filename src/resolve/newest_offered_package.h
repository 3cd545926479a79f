#pragma once

#include "types/repository_package.h"

#include <QString>

#include <optional>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::resolve {

// The offered entry of the name that a download or a self-upgrade fetches:
// the one that install takes (InstallRecords::newestOffered), the newest
// version that the package check accepts. Nothing when none is offered, or
// none that loads.
std::optional<repocomm::RepositoryPackage> newestOfferedPackage(const registry::PackageRegistry& registry,
                                                                const QString& name);

} // namespace zentor::resolve
