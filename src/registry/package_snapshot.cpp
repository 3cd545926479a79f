#include "registry/package_snapshot.h"

#include "registry/registry_helpers.h"
#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_tables.h"
#include "types/dependency_operator.h"
#include "types/package_enums.h"

#include <QSet>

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

} // namespace

PackageSnapshot PackageSnapshot::read(const dovrel4::util::DbConnection& connection,
                                      const Specification& selection, Contents contents)
{
    PackageSnapshot snapshot;
    for (const PackageRow& row : packagesTable(connection).select(selection, -1, OrderBy{column::packageId})) {
        Package& package = snapshot.packages[row.package_id];
        package.type = row.type;
        package.properties = propertiesFromRow(row);
    }
    const auto packageOf = [&snapshot](int packageId) -> Package* {
        const auto found = snapshot.packages.find(packageId);
        return found == snapshot.packages.end() ? nullptr : &found->second;
    };

    const SubselectSpecification ofPackages(column::packageId, table::packages, column::packageId, selection);
    for (const DependencyRow& row : childRows(dependenciesTable(connection), column::dependencyId, ofPackages)) {
        if (Package* package = packageOf(row.package_id)) {
            package->properties.dependencies.append(dependencyFromRow(row));
            snapshot.dependencies.emplace_back(row.dependency_name, row.package_id);
        }
    }

    // Titles and descriptions alike: one parent row per package, and the
    // texts by locale under it, a later row of one locale winning.
    QHash<int, int> titleOwners;
    for (const TitleRow& row : childRows(titlesTable(connection), column::titleId, ofPackages)) {
        if (Package* package = packageOf(row.package_id)) {
            ++package->titleRows;
            titleOwners.insert(row.title_id, row.package_id);
        }
    }
    const SubselectSpecification ofTitles(column::titleId, table::titles, column::titleId, ofPackages);
    for (const LocalizedTitleRow& row : childRows(localizedTitlesTable(connection), column::stringId, ofTitles)) {
        const int packageId = titleOwners.value(row.title_id, -1);
        if (Package* package = packageOf(packageId)) {
            package->properties.titles.insert(row.locale, row.value);
            snapshot.texts.push_back({packageId, row.value});
        }
    }
    QHash<int, int> descriptionOwners;
    for (const DescriptionRow& row : childRows(descriptionsTable(connection), column::descriptionId, ofPackages)) {
        if (Package* package = packageOf(row.package_id)) {
            ++package->descriptionRows;
            descriptionOwners.insert(row.description_id, row.package_id);
        }
    }
    const SubselectSpecification ofDescriptions(column::descriptionId, table::descriptions, column::descriptionId,
                                                ofPackages);
    for (const LocalizedDescriptionRow& row :
         childRows(localizedDescriptionsTable(connection), column::stringId, ofDescriptions)) {
        const int packageId = descriptionOwners.value(row.description_id, -1);
        if (Package* package = packageOf(packageId)) {
            package->properties.descriptions.insert(row.locale, row.value);
            snapshot.texts.push_back({packageId, row.value});
        }
    }

    if (contents.installations) {
        for (const InstalledInfoRow& row : childRows(installedInfoTable(connection), column::infoId, ofPackages)) {
            if (Package* package = packageOf(row.package_id))
                package->installations.push_back(row);
        }
    }
    if (contents.installedFiles) {
        for (const FileRow& row : childRows(filesTable(connection), column::fileId, ofPackages)) {
            if (Package* package = packageOf(row.package_id))
                package->files.push_back(row);
        }
    }
    if (contents.offers) {
        for (const RepositoryInfoRow& row : childRows(repositoryInfoTable(connection), column::infoId, ofPackages)) {
            if (Package* package = packageOf(row.package_id))
                package->offers.push_back(row);
        }
    }
    return snapshot;
}

bool PackageSnapshot::hasType(const Package& package, PackageFilter filter) const
{
    return filter == PackageFilter::Any || package.type == packageTypeText(filter);
}

const PackageSnapshot::NameIndex& PackageSnapshot::names() const
{
    if (!nameIndex) {
        NameIndex& index = nameIndex.emplace();
        for (const auto& [id, package] : packages)
            index.packages[package.properties.name].push_back(id);
        for (const auto& [name, packageId] : dependencies)
            index.dependents[name].push_back(packageId);
    }
    return *nameIndex;
}

std::vector<int> PackageSnapshot::packageIds(PackageFilter filter) const
{
    std::vector<int> ids;
    for (const auto& [id, package] : packages) {
        if (hasType(package, filter))
            ids.push_back(id);
    }
    return ids;
}

std::vector<int> PackageSnapshot::findPackageIds(const QString& name, PackageFilter filter) const
{
    std::vector<int> ids;
    for (const int id : names().packages.value(name)) {
        if (hasType(packages.at(id), filter))
            ids.push_back(id);
    }
    return ids;
}

std::vector<int> PackageSnapshot::findDependentPackageIds(const QString& dependencyName) const
{
    return names().dependents.value(dependencyName);
}

std::vector<int> PackageSnapshot::searchPackageIds(const QRegularExpression& expression,
                                                   PackageFilter filter) const
{
    const auto matches = [&expression](const QString& text) { return expression.match(text).hasMatch(); };
    QSet<int> withMatchingText;
    for (const Text& text : texts) {
        if (!withMatchingText.contains(text.packageId) && matches(text.value))
            withMatchingText.insert(text.packageId);
    }
    std::vector<int> ids;
    for (const auto& [id, package] : packages) {
        if (hasType(package, filter) && (withMatchingText.contains(id) || matches(package.properties.name)))
            ids.push_back(id);
    }
    return ids;
}

const PackageSnapshot::Package* PackageSnapshot::loadable(int packageId) const
{
    const auto found = packages.find(packageId);
    if (found == packages.end() || found->second.titleRows != 1 || found->second.descriptionRows != 1)
        return nullptr;
    return &found->second;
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
