#pragma once

#include "op/package_request_info.h"

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::step::hlp {

// What the registry holds about a name: its installed entry with the packages
// that depend on it, and the newest offered entry (QVersionNumber order, the
// first of equal versions wins). Two installed entries of one name, or a
// record that does not load, are CurruptedDatabase; a version constraint on a
// dependency of the newest offered entry is UnsupportedFeatures.
calc_impl::PackageInfoResult queryRegistryPackageInfo(const registry::PackageRegistry& registry,
                                                      const PackageName& name);

} // namespace zentor::step::hlp
