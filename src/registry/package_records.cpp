#include "registry/package_registry.h"

#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_helpers.h"
#include "types/dependency_operator.h"

namespace zentor::registry {

namespace {

std::optional<quint64> sizeFromColumn(qint64 value)
{
    if (value < 0)
        return std::nullopt;
    return static_cast<quint64>(value);
}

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

// The texts by locale, or nothing unless the package has exactly one parent row.
template <class ParentRow, class TextRow>
std::optional<QMap<QString, QString>> readLocalizedTexts(
    const dovrel4::repo::Repository<ParentRow>& parents, int ParentRow::*parentId,
    const dovrel4::repo::Repository<TextRow>& texts, const QString& parentColumn, int packageId)
{
    const std::vector<ParentRow> parentRows = parents.select(rowsWhere(column::packageId, packageId));
    if (parentRows.size() != 1)
        return std::nullopt;
    QMap<QString, QString> localized;
    for (const TextRow& row : texts.select(rowsWhere(parentColumn, parentRows.front().*parentId)))
        localized.insert(row.locale, row.value);
    return localized;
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

std::optional<types::PackageProperties> PackageRegistry::loadPackage(int packageId) const
{
    const std::vector<PackageRow> packages =
        packagesTable(connection).select(rowsWhere(column::packageId, packageId));
    if (packages.size() != 1)
        return std::nullopt;
    const PackageRow& package = packages.front();

    types::PackageProperties properties;
    properties.architecture = package.architecture;
    properties.license = package.license.value_or(QStringLiteral(""));
    properties.name = package.name;
    properties.version = package.version;
    properties.homepage = QUrl(package.homepage.value_or(QString()), QUrl::TolerantMode);
    properties.installedSize = sizeFromColumn(package.install_size);
    properties.downloadSize = sizeFromColumn(package.download_size);

    for (const DependencyRow& row :
         dependenciesTable(connection).select(rowsWhere(column::packageId, packageId)))
        properties.dependencies.append(dependencyFromRow(row));

    std::optional<QMap<QString, QString>> titles =
        readLocalizedTexts(titlesTable(connection), &TitleRow::title_id,
                           localizedTitlesTable(connection), column::titleId, packageId);
    if (!titles)
        return std::nullopt;
    properties.titles = std::move(*titles);
    std::optional<QMap<QString, QString>> descriptions = readLocalizedTexts(
        descriptionsTable(connection), &DescriptionRow::description_id,
        localizedDescriptionsTable(connection), column::descriptionId, packageId);
    if (!descriptions)
        return std::nullopt;
    properties.descriptions = std::move(*descriptions);

    return properties;
}

} // namespace zentor::registry
