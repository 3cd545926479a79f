#pragma once

#include "resolve/package_request_info.h"

#include <QHash>

namespace zentor::registry {
class PackageRegistry;
class PackageSnapshot;
} // namespace zentor::registry

namespace zentor::step::hlp {

// Whether a read of the snapshot stopped part way, which is logged: its
// answers would then be wrong, not short, and a calculation takes the
// registry for corrupted.
bool readFailed(const registry::PackageSnapshot& packages);

// What the registry holds about a name: its installed entry and the newest
// offered entry (registry::isNewerVersion, as findNewestPackageId ranks them;
// the first of equal versions wins), read from the records of that name
// alone. Two installed entries of one name, or a record that does not load,
// are CurruptedDatabase; a version constraint on a dependency of the newest
// offered entry is UnsupportedFeatures.
calc_impl::PackageInfoResult queryRegistryPackageInfo(const registry::PackageRegistry& registry,
                                                      const PackageName& name);

// The names of the installed packages that list the name as a dependency,
// each once; an offered version of an installed name that lists it does not
// count. A dependent whose record does not load is CurruptedDatabase.
calc_impl::DependentsResult queryRegistryDependents(const registry::PackageRegistry& registry,
                                                    const PackageName& name);

// Answers one calculation from the registry: each name is read when it is
// first asked about, and the answer kept for the rest of the calculation,
// which asks again (for the sizes, for the download locations). A walk thus
// reads the packages it reaches and no others, whatever the registry's size.
class RegistryRequestHandler : public calc_impl::RequestHandler {
public:
    explicit RegistryRequestHandler(const registry::PackageRegistry& registry) : registry(registry) {}

    calc_impl::PackageInfoResult getPackageInfo(const PackageName& name) override;
    calc_impl::DependentsResult getDependents(const PackageName& name) override;

private:
    const registry::PackageRegistry& registry;
    QHash<PackageName, calc_impl::PackageInfoResult> packages;
    QHash<PackageName, calc_impl::DependentsResult> dependents;
};

} // namespace zentor::step::hlp
