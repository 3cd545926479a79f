#include "registry/package_registry.h"

#include "registry/registry_helpers.h"
#include "registry/registry_names.h"

#include <QSet>
#include <QVersionNumber>

namespace zentor::registry {

namespace {

dovrel4::repo::GenericSpecification packagesOfType(PackageFilter filter)
{
    dovrel4::repo::GenericSpecification specification{};
    if (filter == PackageFilter::Installed)
        specification.addCondition({column::type, packageType::installed});
    else if (filter == PackageFilter::Repository)
        specification.addCondition({column::type, packageType::repository});
    return specification;
}

std::vector<int> packageIdsOf(const std::vector<PackageRow>& rows)
{
    std::vector<int> ids;
    ids.reserve(rows.size());
    for (const PackageRow& row : rows)
        ids.push_back(row.package_id);
    return ids;
}

bool matches(const QRegularExpression& expression, const QString& text)
{
    return expression.match(text).hasMatch();
}

} // namespace

std::vector<int> PackageRegistry::findPackageIds(const QString& name, PackageFilter filter) const
{
    dovrel4::repo::GenericSpecification specification = packagesOfType(filter);
    specification.conditions.insert(specification.conditions.begin(), {column::name, name});
    return packageIdsOf(packagesTable(connection).select(specification));
}

std::optional<int> PackageRegistry::findNewestPackageId(const QString& name,
                                                        PackageFilter filter) const
{
    std::optional<int> newestId;
    QVersionNumber newestVersion;
    for (const int id : findPackageIds(name, filter)) {
        const std::optional<types::PackageProperties> package = loadPackage(id);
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
    std::vector<int> ids;
    for (const DependencyRow& row :
         dependenciesTable(connection).select(rowsWhere(column::dependencyName, dependencyName)))
        ids.push_back(row.package_id);
    return ids;
}

std::vector<int> PackageRegistry::searchPackageIds(const QRegularExpression& expression,
                                                   PackageFilter filter) const
{
    const dovrel4::repo::GenericSpecification everyRow{};

    QSet<int> matchingTitleIds;
    for (const LocalizedTitleRow& row : localizedTitlesTable(connection).select(everyRow)) {
        if (matches(expression, row.value))
            matchingTitleIds.insert(row.title_id);
    }
    QSet<int> matchingPackageIds;
    for (const TitleRow& row : titlesTable(connection).select(everyRow)) {
        if (matchingTitleIds.contains(row.title_id))
            matchingPackageIds.insert(row.package_id);
    }

    QSet<int> matchingDescriptionIds;
    for (const LocalizedDescriptionRow& row : localizedDescriptionsTable(connection).select(everyRow)) {
        if (matches(expression, row.value))
            matchingDescriptionIds.insert(row.description_id);
    }
    for (const DescriptionRow& row : descriptionsTable(connection).select(everyRow)) {
        if (matchingDescriptionIds.contains(row.description_id))
            matchingPackageIds.insert(row.package_id);
    }

    std::vector<int> ids;
    for (const PackageRow& row : packagesTable(connection).select(packagesOfType(filter))) {
        if (matchingPackageIds.contains(row.package_id) || matches(expression, row.name))
            ids.push_back(row.package_id);
    }
    return ids;
}

std::vector<int> PackageRegistry::allPackageIds() const
{
    return packageIdsOf(packagesTable(connection).select(dovrel4::repo::GenericSpecification{}));
}

} // namespace zentor::registry
