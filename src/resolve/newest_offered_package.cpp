/*
 * Reads the name's records with the Repository filter and keeps only the newestOffered that
 * installRecords picks, so a download fetches what install plans; the records' flaws and refused
 * versions are dropped here.
 */
#include "resolve/newest_offered_package.h"

#include "registry/package_registry.h"
#include "registry/package_snapshot.h"
#include "resolve/install_records.h"

namespace zentor::resolve {

std::optional<repocomm::RepositoryPackage> newestOfferedPackage(const registry::PackageRegistry& registry,
                                                                const QString& name)
{
    const registry::PackageSnapshot packages =
        registry.snapshotNamed({name}, registry::PackageFilter::Repository, {.offers = true});
    return installRecords(packages, packages.findPackageIds(name, registry::PackageFilter::Repository)).newestOffered;
}

} // namespace zentor::resolve
