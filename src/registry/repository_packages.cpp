/*
 * Writes and removes the registry's offered (repository) packages. Each method without a
 * transaction parameter opens a transaction, calls the overload that takes one, and commits only
 * when that overload succeeded. A caller can therefore put these steps into a larger transaction
 * by using the overloads. Registering writes each package through one PackageRecordWriter and
 * returns the new ids in input order. Removal clears the child tables bottom-up before the package
 * rows.
 */
#include "registry/package_registry.h"

#include "registry/registry_logging.h"
#include "registry/registry_names.h"
#include "registry/registry_helpers.h"

namespace zentor::registry {

namespace {

// One message for every failure of the stale delete, shared by both overloads.
err::Error staleRepositoryPackagesError()
{
    return sqlError(QStringLiteral("Failed to delete stale repository packages."));
}

} // namespace

std::expected<std::vector<int>, err::Error> PackageRegistry::registerRepositoryPackages(
    const std::vector<repocomm::RepositoryPackage>& packages)
{
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    if (!transaction.isActive())
        return std::unexpected(beginTransactionError());
    std::expected<std::vector<int>, err::Error> ids = registerRepositoryPackages(packages, transaction);
    // The commit is tried only after every package was written. If it fails, the collected ids are
    // dropped.
    if (ids && !transaction.commit())
        return std::unexpected(sqlError(QStringLiteral("Failed to register repository packages.")));
    return ids;
}

std::expected<std::vector<int>, err::Error> PackageRegistry::registerRepositoryPackages(
    const std::vector<repocomm::RepositoryPackage>& packages,
    const dovrel4::util::TransactionGuard& transaction)
{
    if (!transaction.isActive())
        return std::unexpected(beginTransactionError());

    std::vector<int> ids;
    ids.reserve(packages.size());
    PackageRecordWriter writer = packageWriter(transaction);
    for (const repocomm::RepositoryPackage& package : packages) {
        // The first package the writer refuses ends the loop with its error. Packages written
        // before it stay in the caller's transaction, uncommitted.
        const std::expected<int, err::Error> packageId = writer.writeOffered(package);
        if (!packageId)
            return std::unexpected(packageId.error());
        ids.push_back(*packageId);
    }
    return ids;
}

std::optional<repocomm::RepositoryPackage> PackageRegistry::loadRepositoryPackage(int packageId) const
{
    // The snapshot is asked to load offers, which is what a repository package is read from.
    return packageSnapshot(packageId, {.offers = true}).loadRepositoryPackage(packageId);
}

std::optional<err::Error> PackageRegistry::deleteStaleRepositoryPackages()
{
    // Whether the transaction started is not checked here, because the overload checks isActive
    // and reports the stale error itself.
    dovrel4::util::TransactionGuard transaction = beginTransaction();
    std::optional<err::Error> failure = deleteStaleRepositoryPackages(transaction);
    if (!failure && !transaction.commit())
        return staleRepositoryPackagesError();
    return failure;
}

std::optional<err::Error> PackageRegistry::deleteStaleRepositoryPackages(
    const dovrel4::util::TransactionGuard& transaction)
{
    using dovrel4::repo::SubselectSpecification;

    // Letting the foreign keys cascade from each package row would look each
    // package's rows up in every child table, and the offered packages are
    // most of the registry: the children go first, each table read whole in
    // one statement, bottom-up, so the package rows no longer have children
    // of their own when they go.
    const auto staleError = staleRepositoryPackagesError();
    if (!transaction.isActive())
        return staleError;

    // Every package row of type "repository" counts as stale here.
    const auto stalePackages = rowsWhere(column::type, packageType::repository);
    const auto scan = dovrel4::repo::RowAccess::ByScan;
    // The subselects chain: ofStalePackages picks the package_id of those rows, and titles and
    // descriptions are then picked by that package_id. This yields title_id and description_id for
    // the localized tables. For example, with offered package 7 holding title 3, the localized
    // rows with title_id 3 go first, then title 3, and last package 7.
    const SubselectSpecification ofStalePackages(column::packageId, table::packages, column::packageId,
                                                 stalePackages, scan);
    const SubselectSpecification ofStaleTitles(column::titleId, table::titles, column::titleId, ofStalePackages,
                                               scan);
    const SubselectSpecification ofStaleDescriptions(column::descriptionId, table::descriptions,
                                                     column::descriptionId, ofStalePackages, scan);
    // Order matters, because each subselect reads its parent table. Localized rows must go while
    // their titles and descriptions still exist, and all children must go before the packages. All
    // six deletes run even when an earlier one fails; the results are checked afterwards.
    const int childResults[] = {
        localizedTitlesTable(connection).deleteRows(ofStaleTitles),
        localizedDescriptionsTable(connection).deleteRows(ofStaleDescriptions),
        titlesTable(connection).deleteRows(ofStalePackages),
        descriptionsTable(connection).deleteRows(ofStalePackages),
        dependenciesTable(connection).deleteRows(ofStalePackages),
        repositoryInfoTable(connection).deleteRows(ofStalePackages),
    };
    for (const int result : childResults) {
        if (result < 0)
            return staleError;
    }
    const int deleted = packagesTable(connection).deleteRows(stalePackages);
    // The count is logged before the check, so a failed delete logs a negative number.
    qCDebug(lcPkgReg) << "Deleted" << deleted << "stale repository records.";
    if (deleted < 0)
        return staleError;
    return std::nullopt;
}

} // namespace zentor::registry
