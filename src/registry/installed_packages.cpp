/*
 * Registers, loads and deletes installed packages, and looks up or changes why each was installed.
 * Registering writes, in one transaction, the package row through registerPackage, one
 * installed-info row with date, reason and size, and one row per installed file. A step that
 * writes fewer rows than it was given fails the call. As elsewhere in PackageRegistry, each change
 * has one form that commits its own transaction and one that works inside the caller's, refusing
 * an inactive one.
 */
#include "registry/package_registry.h"

#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_helpers.h"

namespace zentor::registry {

std::expected<int, err::Error> PackageRegistry::registerInstalledPackage(
    const InstalledPackage& package)
{
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    const std::expected<int, err::Error> packageId = registerInstalledPackage(package, transaction);
    // Commits only when every row went in; an inner failure returns its error uncommitted.
    if (packageId && !transaction.commit())
        return std::unexpected(sqlError(QStringLiteral("Failed to register package ") + package.properties.name));
    return packageId;
}

std::expected<int, err::Error> PackageRegistry::registerInstalledPackage(
    const InstalledPackage& package, const dovrel4::util::TransactionGuard& transaction)
{
    if (!transaction.isActive())
        return std::unexpected(beginTransactionError());

    // The package row comes first, as its id keys the info and file rows.
    const std::expected<int, err::Error> packageId =
        registerPackage(package.properties, packageType::installed);
    if (!packageId)
        return packageId;
    const QString failed = QStringLiteral("Failed to register package ") + package.properties.name;

    // info_id 0 is left out on insert so the database assigns it; the date goes in as ISO 8601
    // text and the reason as its string name.
    const InstalledInfoRow info{0, *packageId, package.installedDate.toString(Qt::ISODate),
                                types::installEventSourceToString(package.installedReason),
                                package.installedSize};
    if (installedInfoTable(connection).insert({info}, {}, &InstalledInfoRow::info_id).size() != 1)
        return std::unexpected(sqlError(failed));

    std::vector<FileRow> files;
    files.reserve(package.files.size());
    for (const InstalledFile& file : package.files)
        files.push_back({0, *packageId, types::directoryKeyToString(file.rootDirectoryKey),
                         file.subpath, file.isLink ? 1 : 0});
    // All file rows go in one insert, and the count of returned ids is the count written; a
    // package with no files writes none and passes, 0 against 0.
    const std::size_t written = filesTable(connection).insert(files, {}, &FileRow::file_id).size();
    qCDebug(lcPkgReg) << "Registered" << written << "files for package ID" << *packageId;
    // A package whose file list is incomplete could never be removed cleanly.
    if (written != files.size())
        return std::unexpected(
            sqlError(QStringLiteral("Failed to register files for ") + package.properties.name));
    return packageId;
}

std::optional<InstalledPackage> PackageRegistry::loadInstalledPackage(int packageId) const
{
    // The snapshot is asked only for installations and installed files.
    return packageSnapshot(packageId, {.installations = true, .installedFiles = true}).loadInstalledPackage(packageId);
}

std::optional<err::Error> PackageRegistry::deletePackage(int packageId)
{
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (std::optional<err::Error> failure = deletePackage(packageId, transaction))
        return failure;
    if (!transaction.commit())
        return sqlError(QStringLiteral("Failed to delete package with ID %1.").arg(packageId));
    return std::nullopt;
}

std::optional<err::Error> PackageRegistry::deletePackage(int packageId,
                                                         const dovrel4::util::TransactionGuard& transaction)
{
    if (!transaction.isActive())
        return beginTransactionError();
    // The foreign keys take every row that refers to the package with it.
    if (packagesTable(connection).deleteRows(rowsWhere(column::packageId, packageId)) < 0)
        return sqlError(QStringLiteral("Failed to delete package with ID %1.").arg(packageId));
    return std::nullopt;
}

std::vector<int> PackageRegistry::findInstalledPackageIdsByReason(
    types::InstallEventSource reason) const
{
    // Matched on the reason's string name; packageIdsOf takes the package id of each matching info
    // row.
    return packageIdsOf(installedInfoTable(connection).select(
        rowsWhere(column::installedReason, types::installEventSourceToString(reason))));
}

std::optional<err::Error> PackageRegistry::setInstalledReason(int packageId, types::InstallEventSource reason,
                                                              const dovrel4::util::TransactionGuard& transaction)
{
    if (!transaction.isActive())
        return beginTransactionError();
    const dovrel4::repo::Repository<InstalledInfoRow> table = installedInfoTable(connection);
    std::vector<InstalledInfoRow> rows = table.select(rowsWhere(column::packageId, packageId));
    // Exactly one info row is required: none, for a package never registered as installed, refuses
    // the change, and so do several.
    if (rows.size() != 1)
        return sqlError(QStringLiteral("No installation record of the package with ID %1.").arg(packageId));
    rows.front().installed_reason = types::installEventSourceToString(reason);
    // Written back under the same condition, which must touch exactly one row.
    if (table.update(rows.front(), rowsWhere(column::packageId, packageId)) != 1)
        return sqlError(QStringLiteral("Failed to record the reason of the package with ID %1.").arg(packageId));
    return std::nullopt;
}

} // namespace zentor::registry
