/*
 * Implements PackageRegistry's write entry points and its reads of many packages. registerPackage
 * builds a one-off writer for each call, while packageWriter gives out a writer for many writes
 * inside the caller's transaction. The snapshot and stream methods turn an id list, a name list, a
 * filter or the installed set into a specification, then pass it to PackageSnapshot::read or
 * PackageStream. loadPackage goes through a snapshot of a single package.
 */
#include "registry/package_registry.h"

#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_helpers.h"

namespace zentor::registry {

// Only the name and version are checked for emptiness; every other field is written as given.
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
    // A new writer prepares all seven inserts for this single package. For many packages,
    // packageWriter lets one writer's inserts be reused.
    return PackageRecordWriter(connection).writePackage(properties, type);
}

// The guard is not used in the body; requiring it means a caller must hold a transaction to get a
// writer.
PackageRecordWriter PackageRegistry::packageWriter(const dovrel4::util::TransactionGuard&) const
{
    return PackageRecordWriter(connection);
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
    // A list longer than maxListedPackages falls back to the filtered snapshot of every package.
    // The result can then hold packages outside the list.
    if (std::size_t(values.size()) > maxListedPackages)
        return snapshot(filter, contents);
    return PackageSnapshot::read(connection,
                                 dovrel4::repo::ValueListSpecification(column, values, packagesOfType(filter)), contents,
                                 PackageSnapshot::Breadth::Few);
}

PackageSnapshot PackageRegistry::snapshotOfInstalled(PackageSnapshot::Contents contents) const
{
    // An all-rows subselect on installedInfo's packageId keeps the packages that have at least one
    // installation row.
    const dovrel4::repo::AllRowsSpecification<dovrel4::repo::Specification> everyInstallation;
    return PackageSnapshot::read(connection,
                                 dovrel4::repo::SubselectSpecification(column::packageId, table::installedInfo,
                                                                       column::packageId, everyInstallation),
                                 contents, PackageSnapshot::Breadth::Few);
}

PackageStream PackageRegistry::stream(PackageFilter filter) const
{
    // Any needs no condition, so every() reads all packages without a filtered selection.
    if (filter == PackageFilter::Any)
        return PackageStream::every(connection);
    return PackageStream::selected(connection, packagesOfType(filter));
}

PackageStream PackageRegistry::streamOf(const std::vector<int>& packageIds, PackageFilter filter) const
{
    return PackageStream::selected(
        connection, dovrel4::repo::ValueListSpecification(column::packageId,
                                                          QVariantList(packageIds.cbegin(), packageIds.cend()),
                                                          packagesOfType(filter)));
}

PackageSnapshot PackageRegistry::packageSnapshot(int packageId, PackageSnapshot::Contents contents) const
{
    return PackageSnapshot::read(connection, rowsWhere(column::packageId, packageId), contents,
                                 PackageSnapshot::Breadth::Few);
}

std::optional<types::PackageProperties> PackageRegistry::loadPackage(int packageId) const
{
    // With empty contents the snapshot holds this one id. loadPackage gives nothing when the id
    // has no row or its record does not load.
    return packageSnapshot(packageId, {}).loadPackage(packageId);
}

} // namespace zentor::registry
