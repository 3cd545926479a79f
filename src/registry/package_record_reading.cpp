/*
 * Turns registry rows into package records for reads of many packages: properties from a
 * "packages" row, a dependency from a "dependencies" row, and nullable text columns. One Homepages
 * object is carried across the rows of a read, so a homepage repeated in consecutive rows is
 * parsed once.
 */
#include "registry/package_record_reading.h"

#include "registry/registry_helpers.h"
#include "types/dependency_operator.h"

namespace zentor::registry {

namespace {

std::optional<quint64> sizeFromColumn(qint64 value)
{
    // A negative stored size means no size; any other value is passed on as unsigned.
    if (value < 0)
        return std::nullopt;
    return static_cast<quint64>(value);
}

} // namespace

QUrl Homepages::parse(const QString& text)
{
    // Only the last text is kept, so the cache helps only when equal homepages arrive one after
    // another; any change parses again.
    if (!last || text != *last) {
        last = text;
        url = QUrl(text, QUrl::TolerantMode);
    }
    return url;
}

types::PackageProperties propertiesFromRow(const PackageRow& row, Homepages& homepages)
{
    types::PackageProperties properties;
    properties.architecture = row.architecture;
    // A NULL license becomes an empty string, not a missing value.
    properties.license = row.license.value_or(QStringLiteral(""));
    properties.name = row.name;
    properties.version = row.version;
    properties.homepage = homepages.parse(row.homepage.value_or(QString()));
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
        // A stored operator that does not parse, or that parses as Any, is read as Equal. With no
        // stored operator, the dependency keeps its default op.
        dependency.op = op && *op != types::DependencyOperator::Any ? *op
                                                                     : types::DependencyOperator::Equal;
    }
    if (row.constraint_version)
        dependency.version = *row.constraint_version;
    return dependency;
}

bool PackageRecord::is(PackageFilter filter) const
{
    return filter == PackageFilter::Any || type == packageTypeText(filter);
}

const types::PackageProperties* PackageRecord::loaded() const
{
    return titleRows == 1 && descriptionRows == 1 ? &properties : nullptr;
}

std::optional<QString> optionalText(const dovrel4::repo::NativeRow& row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional(row.text(column));
}

} // namespace zentor::registry
