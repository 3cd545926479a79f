/*
 * storeMetadata runs its steps in a fixed order: it deletes stale offers, checks that only
 * installed records remain, filters the merged packages by architecture, replaces the push record,
 * writes the kept packages, and commits. Progress is printed between 50 and 100 along the way. A
 * failure before anything is written goes through failStoring, which logs it as critical and shows
 * a generic warning. A storing failure goes through failToStore, which adds the registry's words
 * and the full-disk report. Both emit finished(false), and the caller returns without committing.
 */
#include "io/input_output.h"
#include "op/full_disk_report.h"
#include "op/update_logging.h"
#include "op/update_operation.h"
#include "registry/package_registry.h"
#include "step/failure_reason.h"

#include <algorithm>

// The storing half of the update command: the merged list replaces the
// offered packages and the push record in one transaction, so that a failure
// anywhere keeps the previous list instead of leaving none.
namespace zentor::op {

void UpdateOperation::storeMetadata(const MergedLists& merged, const std::vector<repocomm::RepositoryMetadata>& lists,
                                    const SkippedPackages& skipped)
{
    // The count includes the packages the readings dropped, so it matches what the repositories
    // listed, not what is kept.
    qCDebug(lcUpd) << "Repository contains" << qint64(merged.packages.size()) + skipped.count << "records.";
    // The transaction is opened before the delete so that the deletion, the push record and the
    // package writes all belong to it.
    dovrel4::util::TransactionGuard transaction = registry->beginTransaction();
    if (const std::optional<registry::err::Error> failure = registry->deleteStaleRepositoryPackages(transaction)) {
        failStoring(QStringLiteral("Failed to delete stale repository packages: ") + failure->message);
        return;
    }
    io->printProgress(50);
    // The registry is read again after the delete; any record that is not installed, or a failed
    // read, stops the run before anything is written.
    if (!holdsOnlyInstalledPackages()) {
        failStoring(QStringLiteral("DB was NOT cleared beforehand."));
        return;
    }
    io->printProgress(55);
    // Inside this call the progress climbs from 55 to 80; the 85 printed next marks its end.
    const std::vector<MergedPackage> kept = packagesForThisArchitecture(merged.packages, lists, skipped);
    io->printProgress(85);
    if (const std::optional<QString> failure = storePushInfo(merged.push)) {
        failToStore(*failure);
        return;
    }
    io->printProgress(95);
    if (const std::optional<QString> failure = registerPackages(kept, lists, transaction)) {
        failToStore(*failure);
        return;
    }
    if (!transaction.commit()) {
        failToStore(transaction.failure());
        return;
    }
    io->printProgress(100);
    emit finished(true);
}

void UpdateOperation::failToStore(const QString& registryWords)
{
    const QString failure =
        QStringLiteral("Failed to update the list of available packages. The registry could not store it (%1).")
            .arg(step::withoutFullStop(registryWords));
    qCInfo(lcUpd).noquote() << failure;
    io->printWarning(failure);
    reportFullDisk(*io, installDir);
    emit finished(false);
}

void UpdateOperation::failStoring(const QString& logText)
{
    qCCritical(lcUpd).noquote() << logText;
    io->printWarning(QStringLiteral("Failed to update the list of available packages."));
    emit finished(false);
}

bool UpdateOperation::holdsOnlyInstalledPackages() const
{
    const registry::PackageSnapshot packages =
        registry->snapshot(registry::PackageFilter::Any, {.installations = true});
    if (packages.failure())
        return false;
    const std::vector<int> ids = packages.packageIds(registry::PackageFilter::Any);
    return std::all_of(ids.cbegin(), ids.cend(),
                       [&packages](int id) { return packages.loadInstalledPackage(id).has_value(); });
}

std::vector<MergedPackage> UpdateOperation::packagesForThisArchitecture(
    const std::vector<MergedPackage>& packages, const std::vector<repocomm::RepositoryMetadata>& lists,
    const SkippedPackages& skipped)
{
    std::vector<MergedPackage> kept;
    kept.reserve(packages.size());
    // Every package advances i exactly once, whether it is kept, refused or dropped, so the last
    // one reaches 55 + 25 = 80. For example, 3 merged and 1 skipped give a count of 4 and progress
    // values 61, 67, 73, 80. With a count of 0 neither loop runs, so there is no division by zero.
    const qint64 count = qint64(packages.size()) + skipped.count;
    qint64 i = 0;
    for (const MergedPackage& package : packages) {
        const repocomm::PackageList& list = lists[package.list].packages;
        if (isArchitectureSupported(list.architecture(package.index), registry))
            kept.push_back(package);
        else
            logSkipped(list.name(package.index), list.architecture(package.index));
        io->printProgress(static_cast<int>(55 + 25 * ++i / count));
    }
    // Those the readings dropped are counted after the others: where they
    // stand among them changes none of the values shown.
    for (qint64 n = 0; n < skipped.count; ++n) {
        // When fewer packages are named than counted, the unnamed rest still advance the progress
        // but produce no log line.
        if (n < qint64(skipped.named.size())) {
            const SkippedPackage& package = skipped.named[std::size_t(n)];
            logSkipped(package.name, package.architecture);
        }
        io->printProgress(static_cast<int>(55 + 25 * ++i / count));
    }
    return kept;
}

void UpdateOperation::logSkipped(QStringView name, QStringView architecture) const
{
    qCDebug(lcUpd).noquote() << QStringLiteral("Skipping %1 built for %2 when needed %3")
                                    .arg(name, architecture, registry->architecture());
}

std::optional<QString> UpdateOperation::registerPackages(const std::vector<MergedPackage>& kept,
                                                         const std::vector<repocomm::RepositoryMetadata>& lists,
                                                         const dovrel4::util::TransactionGuard& transaction)
{
    // A guard that is not active is reported as the storing failure before any package is written.
    if (!transaction.isActive())
        return QStringLiteral("Failed to begin a transaction.");
    registry::PackageRecordWriter writer = registry->packageWriter(transaction);
    for (const MergedPackage& entry : kept) {
        // Each package is read from its list by index only at this point; the first read or write
        // error ends the loop, and its message is returned.
        const std::expected<repocomm::RepositoryPackage, repocomm::Error> package =
            lists[entry.list].packages.at(entry.index);
        if (!package)
            return package.error().message;
        if (const std::expected<int, registry::err::Error> written = writer.writeOffered(*package); !written)
            return written.error().message;
    }
    return std::nullopt;
}

std::optional<QString> UpdateOperation::storePushInfo(const repocomm::PushInfo& push)
{
    const dovrel4::repo::GenericSpecification everyRow{};
    const auto priorityTable = registry->repositoryPushPriorityTable();
    const std::vector<registry::RepositoryPushPriorityRow> rows = priorityTable.select(everyRow);
    if (rows.size() > 1)
        qCWarning(lcUpd) << "Registry contains more than one push priority row.";
    // None stored counts as 0; of several, the highest counts.
    const int stored = rows.empty() ? 0
                                    : std::max_element(rows.cbegin(), rows.cend(), [](const auto& a, const auto& b) {
                                          return a.priority < b.priority;
                                      })->priority;
    qCDebug(lcUpd) << "Repository pushes with priority" << push.priority << ", storeed is" << stored;
    // An equal priority replaces the stored record, and only a lower one keeps it. For example,
    // with 5 stored, a push of 5 is written and a push of 4 is skipped.
    if (push.priority < stored) {
        qCDebug(lcUpd) << "Skipping push (re-)recording.";
        return std::nullopt;
    }

    const auto pushTable = registry->repositoryPushTable();
    // Both tables are emptied first, so on success they hold only this push: one priority row and
    // its package names.
    pushTable.deleteRows(everyRow);
    priorityTable.deleteRows(everyRow);
    // insert returns the rows it inserted, so anything other than exactly one row counts as a
    // failure.
    if (priorityTable.insert({{push.priority}}).size() != 1) {
        qCDebug(lcUpd) << "Failed to record repository push priority.";
        return QStringLiteral("Failed to record repository push priority.");
    }
    std::vector<registry::RepositoryPushRow> names;
    names.reserve(static_cast<std::size_t>(push.packages.size()));
    for (const QString& name : push.packages)
        names.push_back({name});
    // An empty push list inserts nothing and still passes, because 0 is not less than 0.
    if (pushTable.insert(names).size() < names.size()) {
        qCDebug(lcUpd) << "Failed to record repository-pushed packages.";
        return QStringLiteral("Failed to record repository-pushed packages.");
    }
    return std::nullopt;
}

} // namespace zentor::op
