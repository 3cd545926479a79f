/*
 * Answers the calculation's questions from registry snapshots. queryRegistryPackageInfo turns the
 * records of one name, as installRecords sorts them, into installed and offered parts.
 * queryRegistryDependents turns the ids of installed dependents into names. A failed read, a flaw
 * in the records or a record that does not load all become CurruptedDatabase.
 * RegistryRequestHandler keeps each answer per name in its two hashes, failures included.
 */
#include "resolve/registry_package_info.h"

#include "registry/package_registry.h"
#include "registry/package_snapshot.h"
#include "resolve/calculation_logging.h"
#include "resolve/dependency_judgement.h"
#include "resolve/install_records.h"

#include <unordered_set>

namespace zentor::step::hlp {

namespace {

using calc_impl::DependentsResult;
using calc_impl::InstalledPart;
using calc_impl::PackageInfoResult;
using calc_impl::PackageRequestInfo;
using calc_impl::RepositoryPart;

QVector<PackageName> dependencyNames(const types::PackageProperties& properties)
{
    QVector<PackageName> names;
    names.reserve(properties.dependencies.size());
    for (const types::PackageDependency& dependency : properties.dependencies)
        names.push_back(PackageName(dependency.name));
    return names;
}

// A size the stored package does not carry reads back with all bits set.
qint64 sizeOrUnknown(const std::optional<quint64>& size)
{
    // Absent sizes become -1, the value RepositoryPart uses for a size the package lacks.
    return size ? static_cast<qint64>(*size) : -1;
}

std::expected<RepositoryPart, CalculateStep::Error>
repositoryPart(const repocomm::RepositoryPackage& package)
{
    RepositoryPart part{package.version,
                        {},
                        sizeOrUnknown(package.downloadSize),
                        sizeOrUnknown(package.installedSize),
                        package.url,
                        package.architecture};
    for (const types::PackageDependency& dependency : package.dependencies) {
        part.dependencies.push_back(PackageName(dependency.name));
        // The first dependency that cannot be planned fails the whole answer; the names gathered
        // so far are dropped along with part.
        if (!resolve::isPlannable(dependency)) {
            // The front end tells the failure and what it means.
            qCInfo(lcCalc).noquote() << "Constrained dependencies not supported:" << package.name << package.version
                                     << "needs a range of versions of" << dependency.name;
            return std::unexpected(CalculateStep::Error::UnsupportedFeatures);
        }
    }
    return part;
}

} // namespace

bool readFailed(const registry::PackageSnapshot& packages)
{
    if (packages.failure())
        qCWarning(lcCalc).noquote() << "Registry could not be read:" << *packages.failure();
    // A failure is logged each time it is checked.
    return packages.failure().has_value();
}

PackageInfoResult queryRegistryPackageInfo(const registry::PackageRegistry& registry, const PackageName& name)
{
    const registry::PackageSnapshot packages =
        registry.snapshotNamed({name}, registry::PackageFilter::Any, {.installations = true, .offers = true});
    // Checked before the records are sorted, so a partial snapshot never reaches installRecords.
    if (readFailed(packages))
        return std::unexpected(CalculateStep::Error::CurruptedDatabase);
    // The offered version is the one the download fetches.
    const resolve::InstallRecords records =
        resolve::installRecords(packages, packages.findPackageIds(name, registry::PackageFilter::Any));
    switch (records.flaw) {
    case resolve::InstallRecords::Flaw::None:
        break;
    case resolve::InstallRecords::Flaw::SecondInstallation:
        // A second installed record returns without a log of its own.
        return std::unexpected(CalculateStep::Error::CurruptedDatabase);
    case resolve::InstallRecords::Flaw::RecordThatDoesNotLoad:
        qCWarning(lcCalc) << "Registry does not contain info about a cached package.";
        return std::unexpected(CalculateStep::Error::CurruptedDatabase);
    }
    PackageRequestInfo info;
    if (records.installed) {
        info.installed = InstalledPart{records.installed->properties.version,
                                       dependencyNames(records.installed->properties), records.installed->installedSize};
    }
    // The offered part is built even when the name is installed, so an unsupported constraint on a
    // newer offer fails an installed name too.
    if (records.newestOffered) {
        std::expected<RepositoryPart, CalculateStep::Error> part = repositoryPart(*records.newestOffered);
        if (!part)
            return std::unexpected(part.error());
        info.repository = std::move(*part);
    }
    return info;
}

DependentsResult queryRegistryDependents(const registry::PackageRegistry& registry, const PackageName& name)
{
    // The registry names the dependents by id; the snapshot below only supplies their records.
    const std::expected<std::vector<int>, registry::err::Error> ids = registry.findDependentPackageIds(name);
    if (!ids) {
        qCWarning(lcCalc).noquote() << "Registry could not be read:" << ids.error().message;
        return std::unexpected(CalculateStep::Error::CurruptedDatabase);
    }
    const registry::PackageSnapshot packages = registry.snapshotOf(*ids, registry::PackageFilter::Installed, {});
    if (readFailed(packages))
        return std::unexpected(CalculateStep::Error::CurruptedDatabase);
    // Only an installed package's own dependencies make it a dependent: an
    // offered version of the same name that needs the package says nothing
    // of the version installed, which a removal would take away with it. A
    // long list of ids gives a snapshot of every installed package, so the
    // ids choose among what it holds.
    const std::unordered_set<int> dependentIds(ids->cbegin(), ids->cend());
    QVector<PackageName> names;
    // Names come in the snapshot's order of installed ids, not in the order of the registry's
    // answer.
    for (const int id : packages.packageIds(registry::PackageFilter::Installed)) {
        if (!dependentIds.contains(id))
            continue;
        const types::PackageProperties* dependent = packages.properties(id);
        if (!dependent) {
            qCWarning(lcCalc) << "Registry does not contain info about a dependent package.";
            return std::unexpected(CalculateStep::Error::CurruptedDatabase);
        }
        names.push_back(PackageName(dependent->name));
    }
    return names;
}

PackageInfoResult RegistryRequestHandler::getPackageInfo(const PackageName& name)
{
    auto known = packages.constFind(name);
    if (known == packages.cend())
        known = packages.insert(name, queryRegistryPackageInfo(registry, name));
    return *known;
}

DependentsResult RegistryRequestHandler::getDependents(const PackageName& name)
{
    auto known = dependents.constFind(name);
    if (known == dependents.cend())
        known = dependents.insert(name, queryRegistryDependents(registry, name));
    return *known;
}

} // namespace zentor::step::hlp
