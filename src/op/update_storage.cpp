#include "io/input_output.h"
#include "op/update_logging.h"
#include "op/update_operation.h"
#include "registry/package_registry.h"

#include <algorithm>

// The storing half of the update command: the merged list replaces the
// offered packages and the push record in one transaction, so that a failure
// anywhere keeps the previous list instead of leaving none.
namespace zentor::op {

void UpdateOperation::storeMetadata(const repocomm::RepositoryMetadata& merged)
{
    qCDebug(lcUpd) << "Repository contains" << merged.packages.size() << "records.";
    dovrel4::util::TransactionGuard transaction = registry->beginTransaction();
    if (const std::optional<registry::err::Error> failure = registry->deleteStaleRepositoryPackages(transaction)) {
        failStoring(QStringLiteral("Failed to delete stale repository packages: ") + failure->message);
        return;
    }
    io->printProgress(50);
    if (!holdsOnlyInstalledPackages()) {
        failStoring(QStringLiteral("DB was NOT cleared beforehand."));
        return;
    }
    io->printProgress(55);
    const std::vector<repocomm::RepositoryPackage> kept = packagesForThisArchitecture(merged.packages);
    io->printProgress(85);
    if (!storePushInfo(*merged.push)) {
        emit finished(false);
        return;
    }
    io->printProgress(95);
    const auto registered = registry->registerRepositoryPackages(kept, transaction);
    if (!registered) {
        qCWarning(lcUpd) << "Failed to register repository packages:" << registered.error().message;
        emit finished(false);
        return;
    }
    if (!transaction.commit()) {
        qCWarning(lcUpd) << "Failed to commit the list of available packages.";
        emit finished(false);
        return;
    }
    io->printProgress(100);
    emit finished(true);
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
    const std::vector<int> ids = packages.packageIds(registry::PackageFilter::Any);
    return std::all_of(ids.cbegin(), ids.cend(),
                       [&packages](int id) { return packages.loadInstalledPackage(id).has_value(); });
}

std::vector<repocomm::RepositoryPackage> UpdateOperation::packagesForThisArchitecture(
    const QVector<repocomm::RepositoryPackage>& packages)
{
    std::vector<repocomm::RepositoryPackage> kept;
    kept.reserve(static_cast<std::size_t>(packages.size()));
    const qint64 count = packages.size();
    for (qint64 i = 1; i <= count; ++i) {
        const repocomm::RepositoryPackage& package = packages[static_cast<int>(i - 1)];
        if (isArchitectureSupported(package.architecture, registry))
            kept.push_back(package);
        else
            qCDebug(lcUpd).noquote() << QStringLiteral("Skipping %1 built for %2 when needed %3")
                                            .arg(package.name, package.architecture, registry->architecture());
        io->printProgress(static_cast<int>(55 + 25 * i / count));
    }
    return kept;
}

bool UpdateOperation::storePushInfo(const repocomm::PushInfo& push)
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
    if (push.priority < stored) {
        qCDebug(lcUpd) << "Skipping push (re-)recording.";
        return true;
    }

    const auto pushTable = registry->repositoryPushTable();
    pushTable.deleteRows(everyRow);
    priorityTable.deleteRows(everyRow);
    if (priorityTable.insert({{push.priority}}).size() != 1) {
        qCDebug(lcUpd) << "Failed to record repository push priority.";
        return false;
    }
    std::vector<registry::RepositoryPushRow> names;
    names.reserve(static_cast<std::size_t>(push.packages.size()));
    for (const QString& name : push.packages)
        names.push_back({name});
    if (pushTable.insert(names).size() < names.size()) {
        qCDebug(lcUpd) << "Failed to record repository-pushed packages.";
        return false;
    }
    return true;
}

} // namespace zentor::op
