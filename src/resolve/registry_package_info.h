#pragma once

#include "resolve/package_request_info.h"

namespace zentor::registry {
class PackageSnapshot;
}

namespace zentor::step::hlp {

// What the registry holds about a name: its installed entry with the packages
// that depend on it, and the newest offered entry (registry::isNewerVersion,
// as findNewestPackageId ranks them; the first of equal versions wins). Two installed entries of one name, or a
// record that does not load, are CurruptedDatabase; a version constraint on a
// dependency of the newest offered entry is UnsupportedFeatures. A
// calculation asks about many names, so it asks one snapshot of the registry
// (with installations and offers), taken when it starts.
calc_impl::PackageInfoResult queryRegistryPackageInfo(const registry::PackageSnapshot& packages,
                                                      const PackageName& name);

} // namespace zentor::step::hlp
