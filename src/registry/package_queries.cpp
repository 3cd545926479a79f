#include "registry/package_registry.h"

#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

#include <QVersionNumber>

namespace zentor::registry {

std::vector<int> PackageRegistry::findPackageIds(const QString& name, PackageFilter filter) const
{
    dovrel4::repo::GenericSpecification specification = packagesOfType(filter);
    specification.conditions.insert(specification.conditions.begin(), {column::name, name});
    return packageIdsOf(packagesTable(connection).select(specification));
}

std::optional<int> PackageRegistry::findNewestPackageId(const QString& name,
                                                        PackageFilter filter) const
{
    dovrel4::repo::GenericSpecification ofName = packagesOfType(filter);
    ofName.addCondition({column::name, name});
    const PackageSnapshot candidates = PackageSnapshot::read(connection, ofName, {});
    std::optional<int> newestId;
    QVersionNumber newestVersion;
    for (const int id : candidates.findPackageIds(name, filter)) {
        const std::optional<types::PackageProperties> package = candidates.loadPackage(id);
        if (!package)
            continue;
        const QVersionNumber version = QVersionNumber::fromString(package->version);
        if (!newestId || QVersionNumber::compare(newestVersion, version) < 0) {
            newestId = id;
            newestVersion = version;
        }
    }
    return newestId;
}

std::vector<int> PackageRegistry::findDependentPackageIds(const QString& dependencyName) const
{
    return packageIdsOf(
        dependenciesTable(connection).select(rowsWhere(column::dependencyName, dependencyName)));
}

std::vector<int> PackageRegistry::searchPackageIds(const QRegularExpression& expression,
                                                   PackageFilter filter) const
{
    return snapshot(filter, {}).searchPackageIds(expression, filter);
}

std::vector<int> PackageRegistry::allPackageIds() const
{
    return packageIdsOf(packagesTable(connection).select(dovrel4::repo::GenericSpecification{}));
}

} // namespace zentor::registry
