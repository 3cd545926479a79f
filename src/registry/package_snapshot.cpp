#include "registry/package_snapshot.h"

#include "registry/registry_helpers.h"
#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_tables.h"
#include "types/dependency_operator.h"
#include "types/package_enums.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace zentor::registry {

namespace {

using dovrel4::repo::OrderBy;
using dovrel4::repo::Specification;
using dovrel4::repo::SubselectSpecification;

std::optional<quint64> sizeFromColumn(qint64 value)
{
    if (value < 0)
        return std::nullopt;
    return static_cast<quint64>(value);
}

types::PackageProperties propertiesFromRow(const PackageRow& row)
{
    types::PackageProperties properties;
    properties.architecture = row.architecture;
    properties.license = row.license.value_or(QStringLiteral(""));
    properties.name = row.name;
    properties.version = row.version;
    properties.homepage = QUrl(row.homepage.value_or(QString()), QUrl::TolerantMode);
    properties.installedSize = sizeFromColumn(row.install_size);
    properties.downloadSize = sizeFromColumn(row.download_size);
    return properties;
}

types::PackageDependency dependencyFromRow(const DependencyRow& row)
{
    types::PackageDependency dependency;
    dependency.name = row.dependency_name;
    if (row.constraint_operator) {
        const std::optional<types::DependencyOperator> op =
            types::dependencyOperatorFromString(*row.constraint_operator);
        dependency.op = op && *op != types::DependencyOperator::Any ? *op
                                                                     : types::DependencyOperator::Equal;
    }
    if (row.constraint_version)
        dependency.version = *row.constraint_version;
    return dependency;
}

// The rows of a child table that belong to the selected packages, in the
// order of their ids, so that each package's rows come as they were written:
// one pass over the table, whatever the number of packages.
template <class Row>
std::vector<Row> childRows(const dovrel4::repo::Repository<Row>& table, const QString& idColumn,
                           const Specification& ofPackages)
{
    return table.select(ofPackages, -1, OrderBy{idColumn});
}

// Parent rows (a package's one titles or descriptions row) by their ids, added
// in ascending order: the owner of a localized text is found by bisection.
class ParentIndex {
public:
    void add(int parentId, int packageId) { owners.emplace_back(parentId, packageId); }

    // -1 when the parent was not read.
    int ownerOf(int parentId) const
    {
        const auto found = std::lower_bound(owners.cbegin(), owners.cend(), std::pair{parentId, INT_MIN});
        return found != owners.cend() && found->first == parentId ? found->second : -1;
    }

private:
    std::vector<std::pair<int, int>> owners;
};

} // namespace


PackageSnapshot PackageSnapshot::read(const dovrel4::util::DbConnection& connection,
                                      const Specification& selection, Contents contents)
{
    PackageSnapshot snapshot;
    std::vector<PackageRow> rows = packagesTable(connection).select(selection, -1, OrderBy{column::packageId});
    snapshot.packages.reserve(rows.size());
    for (const PackageRow& row : rows) {
        Package& package = snapshot.packages.emplace_back();
        package.id = row.package_id;
        package.type = row.type;
        package.properties = propertiesFromRow(row);
    }
    rows.clear();

    const SubselectSpecification ofPackages(column::packageId, table::packages, column::packageId, selection);
    for (const DependencyRow& row : childRows(dependenciesTable(connection), column::dependencyId, ofPackages)) {
        if (Package* package = snapshot.find(row.package_id)) {
            package->properties.dependencies.append(dependencyFromRow(row));
            snapshot.dependencies.emplace_back(row.dependency_name, row.package_id);
        }
    }

    // Titles and descriptions alike: one parent row per package, and the
    // texts by locale under it, a later row of one locale winning.
    ParentIndex titles;
    for (const TitleRow& row : childRows(titlesTable(connection), column::titleId, ofPackages)) {
        if (Package* package = snapshot.find(row.package_id)) {
            ++package->titleRows;
            titles.add(row.title_id, row.package_id);
        }
    }
    const SubselectSpecification ofTitles(column::titleId, table::titles, column::titleId, ofPackages);
    for (const LocalizedTitleRow& row : childRows(localizedTitlesTable(connection), column::stringId, ofTitles)) {
        if (Package* package = snapshot.find(titles.ownerOf(row.title_id)))
            package->properties.titles.insert(row.locale, row.value);
    }
    ParentIndex descriptions;
    for (const DescriptionRow& row : childRows(descriptionsTable(connection), column::descriptionId, ofPackages)) {
        if (Package* package = snapshot.find(row.package_id)) {
            ++package->descriptionRows;
            descriptions.add(row.description_id, row.package_id);
        }
    }
    const SubselectSpecification ofDescriptions(column::descriptionId, table::descriptions, column::descriptionId,
                                                ofPackages);
    for (const LocalizedDescriptionRow& row :
         childRows(localizedDescriptionsTable(connection), column::stringId, ofDescriptions)) {
        if (Package* package = snapshot.find(descriptions.ownerOf(row.description_id)))
            package->properties.descriptions.insert(row.locale, row.value);
    }

    if (contents.installations) {
        for (const InstalledInfoRow& row : childRows(installedInfoTable(connection), column::infoId, ofPackages)) {
            if (Package* package = snapshot.find(row.package_id))
                package->installations.push_back(row);
        }
    }
    if (contents.installedFiles) {
        for (const FileRow& row : childRows(filesTable(connection), column::fileId, ofPackages)) {
            if (Package* package = snapshot.find(row.package_id))
                package->files.push_back(row);
        }
    }
    if (contents.offers) {
        for (const RepositoryInfoRow& row : childRows(repositoryInfoTable(connection), column::infoId, ofPackages)) {
            if (Package* package = snapshot.find(row.package_id))
                package->offers.push_back(row);
        }
    }
    return snapshot;
}

PackageSnapshot::Package* PackageSnapshot::find(int packageId)
{
    return const_cast<Package*>(std::as_const(*this).find(packageId));
}

const PackageSnapshot::Package* PackageSnapshot::find(int packageId) const
{
    const auto found = std::lower_bound(packages.cbegin(), packages.cend(), packageId,
                                        [](const Package& package, int id) { return package.id < id; });
    return found != packages.cend() && found->id == packageId ? &*found : nullptr;
}

const PackageSnapshot::NameIndex& PackageSnapshot::names() const
{
    if (!nameIndex) {
        NameIndex& index = nameIndex.emplace();
        for (const Package& package : packages)
            index.packages[package.properties.name].push_back(package.id);
        for (const auto& [name, packageId] : dependencies)
            index.dependents[name].push_back(packageId);
    }
    return *nameIndex;
}

std::vector<int> PackageSnapshot::packageIds(PackageFilter filter) const
{
    std::vector<int> ids;
    for (const Package& package : packages) {
        if (filter == PackageFilter::Any || package.type == packageTypeText(filter))
            ids.push_back(package.id);
    }
    return ids;
}

std::vector<int> PackageSnapshot::findPackageIds(const QString& name, PackageFilter filter) const
{
    std::vector<int> ids;
    for (const int id : names().packages.value(name)) {
        if (filter == PackageFilter::Any || find(id)->type == packageTypeText(filter))
            ids.push_back(id);
    }
    return ids;
}

std::vector<int> PackageSnapshot::findDependentPackageIds(const QString& dependencyName) const
{
    return names().dependents.value(dependencyName);
}

const PackageSnapshot::Package* PackageSnapshot::loadable(int packageId) const
{
    const Package* package = find(packageId);
    if (!package || package->titleRows != 1 || package->descriptionRows != 1)
        return nullptr;
    return package;
}

const types::PackageProperties* PackageSnapshot::properties(int packageId) const
{
    const Package* package = loadable(packageId);
    return package ? &package->properties : nullptr;
}

std::optional<types::PackageProperties> PackageSnapshot::loadPackage(int packageId) const
{
    const Package* package = loadable(packageId);
    if (!package)
        return std::nullopt;
    return package->properties;
}

std::optional<InstalledPackage> PackageSnapshot::loadInstalledPackage(int packageId) const
{
    const Package* package = loadable(packageId);
    if (!package || package->installations.size() != 1)
        return std::nullopt;

    const InstalledInfoRow& info = package->installations.front();
    InstalledPackage installed;
    installed.properties = package->properties;
    installed.installedDate = QDateTime::fromString(info.installed_date, Qt::ISODate);
    installed.installedReason = types::installEventSourceFromString(info.installed_reason)
                                    .value_or(types::InstallEventSource::ManualInstallation);
    installed.installedSize = info.installed_size;
    for (const FileRow& row : package->files) {
        const std::optional<types::DirectoryKey> key = types::directoryKeyFromString(row.root_directory_key);
        if (!key) {
            qCCritical(lcPkgReg) << "DB contains invalid directory key" << row.root_directory_key
                                 << "for package" << installed.properties.name;
            continue;
        }
        installed.files.push_back({row.subpath, *key, row.is_link != 0});
    }
    return installed;
}

std::optional<repocomm::RepositoryPackage> PackageSnapshot::loadRepositoryPackage(int packageId) const
{
    const Package* package = loadable(packageId);
    if (!package || package->offers.size() != 1)
        return std::nullopt;
    return repocomm::RepositoryPackage{package->properties,
                                       QUrl(package->offers.front().location, QUrl::TolerantMode)};
}

} // namespace zentor::registry
