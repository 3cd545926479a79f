#include "registry/package_registry.h"

#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_helpers.h"
#include "types/dependency_operator.h"

namespace zentor::registry {

namespace {

DependencyRow dependencyRow(int packageId, const types::PackageDependency& dependency)
{
    DependencyRow row;
    row.package_id = packageId;
    row.dependency_name = dependency.name;
    if (dependency.op != types::DependencyOperator::Any) {
        row.constraint_operator = types::dependencyOperatorToString(dependency.op);
        row.constraint_version = dependency.version;
    }
    return row;
}

enum class LocalizedWrite { Done, ParentFailed, TextsFailed };

// Titles and descriptions are stored alike: one parent row for the package,
// then one row per locale that refers to it.
template <class ParentRow, class TextRow>
LocalizedWrite writeLocalizedTexts(const dovrel4::repo::Repository<ParentRow>& parents,
                                   int ParentRow::*parentId,
                                   const dovrel4::repo::Repository<TextRow>& texts, int packageId,
                                   const QMap<QString, QString>& localized)
{
    const std::vector<int> parentIds = parents.insert({ParentRow{0, packageId}}, {}, parentId);
    if (parentIds.size() != 1)
        return LocalizedWrite::ParentFailed;
    std::vector<TextRow> rows;
    for (auto it = localized.cbegin(); it != localized.cend(); ++it)
        rows.push_back({0, parentIds.front(), it.key(), it.value()});
    return texts.insert(rows, {}, &TextRow::string_id).size() == rows.size()
        ? LocalizedWrite::Done
        : LocalizedWrite::TextsFailed;
}

} // namespace

std::optional<err::Error> validatePackage(const types::PackageProperties& properties)
{
    if (properties.name.isEmpty())
        return err::Error{err::ErrorCode::InvalidPackage, QStringLiteral("Package name is empty")};
    if (properties.version.isEmpty())
        return err::Error{err::ErrorCode::InvalidPackage, QStringLiteral("Package version is empty")};
    return std::nullopt;
}

std::expected<int, err::Error> PackageRegistry::registerPackage(
    const types::PackageProperties& properties, const QString& type)
{
    if (std::optional<err::Error> invalid = validatePackage(properties))
        return std::unexpected(*invalid);
    const QString& name = properties.name;

    const PackageRow package{0,
                             type,
                             properties.architecture,
                             properties.homepage.toString(),
                             properties.license,
                             name,
                             properties.version,
                             sizeColumn(properties.installedSize),
                             sizeColumn(properties.downloadSize)};
    const std::vector<int> packageIds =
        packagesTable(connection).insert({package}, {}, &PackageRow::package_id);
    if (packageIds.size() != 1)
        return std::unexpected(sqlError(QStringLiteral("Failed to register package ") + name));
    const int packageId = packageIds.front();
    qCDebug(lcPkgReg) << "Registered" << type << name << "with ID" << packageId;

    std::vector<DependencyRow> dependencies;
    for (const types::PackageDependency& dependency : properties.dependencies)
        dependencies.push_back(dependencyRow(packageId, dependency));
    if (dependenciesTable(connection).insert(dependencies, {}, &DependencyRow::dependency_id).size()
        != dependencies.size())
        return std::unexpected(sqlError(QStringLiteral("Failed to register dependencies for ") + name));

    switch (writeLocalizedTexts(titlesTable(connection), &TitleRow::title_id,
                                localizedTitlesTable(connection), packageId, properties.titles)) {
    case LocalizedWrite::ParentFailed:
        return std::unexpected(sqlError(QStringLiteral("Failed to register title for ") + name));
    case LocalizedWrite::TextsFailed:
        return std::unexpected(sqlError(QStringLiteral("Failed to register titles for ") + name));
    case LocalizedWrite::Done:
        break;
    }
    switch (writeLocalizedTexts(descriptionsTable(connection), &DescriptionRow::description_id,
                                localizedDescriptionsTable(connection), packageId,
                                properties.descriptions)) {
    case LocalizedWrite::ParentFailed:
        return std::unexpected(sqlError(QStringLiteral("Failed to register description for ") + name));
    case LocalizedWrite::TextsFailed:
        return std::unexpected(sqlError(QStringLiteral("Failed to register descriptions for ") + name));
    case LocalizedWrite::Done:
        break;
    }
    return packageId;
}

PackageSnapshot PackageRegistry::snapshot(PackageFilter filter, PackageSnapshot::Contents contents) const
{
    return PackageSnapshot::read(connection, packagesOfType(filter), contents, PackageSnapshot::Breadth::Most);
}

PackageSnapshot PackageRegistry::snapshotOf(const std::vector<int>& packageIds, PackageFilter filter,
                                            PackageSnapshot::Contents contents) const
{
    return snapshotListed(column::packageId, QVariantList(packageIds.cbegin(), packageIds.cend()), filter, contents);
}

PackageSnapshot PackageRegistry::snapshotNamed(const QStringList& names, PackageFilter filter,
                                               PackageSnapshot::Contents contents) const
{
    return snapshotListed(column::name, QVariantList(names.cbegin(), names.cend()), filter, contents);
}

PackageSnapshot PackageRegistry::snapshotListed(const QString& column, const QVariantList& values,
                                                PackageFilter filter, PackageSnapshot::Contents contents) const
{
    if (std::size_t(values.size()) > maxListedPackages)
        return snapshot(filter, contents);
    return PackageSnapshot::read(connection,
                                 dovrel4::repo::ValueListSpecification(column, values, packagesOfType(filter)), contents,
                                 PackageSnapshot::Breadth::Few);
}

PackageSnapshot PackageRegistry::snapshotOfInstalled(PackageSnapshot::Contents contents) const
{
    const dovrel4::repo::AllRowsSpecification<dovrel4::repo::Specification> everyInstallation;
    return PackageSnapshot::read(connection,
                                 dovrel4::repo::SubselectSpecification(column::packageId, table::installedInfo,
                                                                       column::packageId, everyInstallation),
                                 contents, PackageSnapshot::Breadth::Few);
}

PackageSnapshot PackageRegistry::packageSnapshot(int packageId, PackageSnapshot::Contents contents) const
{
    return PackageSnapshot::read(connection, rowsWhere(column::packageId, packageId), contents,
                                 PackageSnapshot::Breadth::Few);
}

std::optional<types::PackageProperties> PackageRegistry::loadPackage(int packageId) const
{
    return packageSnapshot(packageId, {}).loadPackage(packageId);
}

} // namespace zentor::registry
