#include "step/installation_journal.h"

#include "platform/stop_point.h"
#include "registry/package_registry.h"

#include <QLoggingCategory>

#include <vector>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(journalLog, "zentor.step.journal", QtInfoMsg)

registry::JournalEntry entryOf(const QString& package, const ChangeRecord& change)
{
    return {0, formatOf(change), package, QString::fromUtf8(toJournalContent(change))};
}

} // namespace

std::optional<ChangeRecord> changeOf(const registry::JournalEntry& entry)
{
    return fromJournalContent(entry.content.toUtf8(), entry.format);
}

InstallationJournal::InstallationJournal(registry::PackageRegistry& registry) : registry(registry) {}

std::expected<int, QString> InstallationJournal::record(const QString& package, const ChangeRecord& change)
{
    const std::expected<int, registry::err::Error> id = registry.addJournalEntry(entryOf(package, change));
    if (!id) {
        qCWarning(journalLog) << "Failed to write the installation journal for" << package << ":" << id.error().message;
        return std::unexpected(id.error().message);
    }
    changes[package].entries.append(*id);
    qCDebug(journalLog) << "Journal entry" << *id << "written for" << package;
    platform::stopPoint("journal-written");
    return *id;
}

void InstallationJournal::setReplacedPackage(const QString& package, int packageId)
{
    changes[package].replacedPackage = packageId;
}

std::optional<int> InstallationJournal::replacedPackage(const QString& package) const
{
    const auto change = changes.constFind(package);
    return change == changes.cend() ? std::nullopt : change->replacedPackage;
}

void InstallationJournal::setTakenOutReplacement(const QString& package, int packageId)
{
    changes[package].takenOutReplacement = packageId;
}

std::optional<int> InstallationJournal::takenOutReplacement(const QString& package) const
{
    const auto change = changes.constFind(package);
    return change == changes.cend() ? std::nullopt : change->takenOutReplacement;
}

void InstallationJournal::setRetirement(const QString& package, const Retirement& retirement)
{
    changes[package].retirement = retirement;
}

void InstallationJournal::setPendingInstallActions(const QString& package, const PendingInstallActions& actions)
{
    changes[package].installActions = actions;
}

bool InstallationJournal::commit(const QString& package,
                                 const std::function<bool(const dovrel4::util::TransactionGuard&)>& work)
{
    dovrel4::util::TransactionGuard transaction = registry.beginTransaction();
    if (!transaction.isActive() || !work(transaction))
        return false;
    const OpenChange change = changes.value(package);
    std::vector<int> entries(change.entries.cbegin(), change.entries.cend());
    // A later commit of the package in the same run puts an earlier version
    // back, or takes the package away: its install actions go with it.
    if (const auto pending = pendingInstallActions.constFind(package); pending != pendingInstallActions.cend())
        entries.push_back(*pending);
    if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries(entries, transaction)) {
        qCWarning(journalLog) << "Failed to close the journal of" << package << ":" << failure->message;
        return false;
    }
    const std::optional<int> retirement = recordLeftWork(package, {.retirement = change.retirement}, transaction);
    const std::optional<int> installActions =
        recordLeftWork(package, {.installActions = change.installActions}, transaction);
    if ((change.retirement && !retirement) || (change.installActions && !installActions) || !transaction.commit())
        return false;
    changes.remove(package);
    pendingInstallActions.remove(package);
    if (retirement)
        retirements.insert(package, *retirement);
    if (installActions)
        pendingInstallActions.insert(package, *installActions);
    qCDebug(journalLog) << "Change of" << package << "committed";
    platform::stopPoint("change-committed");
    return true;
}

std::optional<int> InstallationJournal::recordLeftWork(const QString& package, const ChangeRecord& left,
                                                       const dovrel4::util::TransactionGuard& transaction)
{
    if (!left.retirement && !left.installActions)
        return std::nullopt;
    const std::expected<int, registry::err::Error> id = registry.addJournalEntry(entryOf(package, left), transaction);
    if (!id) {
        qCWarning(journalLog) << "Failed to write the installation journal for" << package << ":" << id.error().message;
        return std::nullopt;
    }
    return *id;
}

bool InstallationJournal::isOpen(const QString& package) const
{
    return changes.contains(package) && !changes.value(package).entries.isEmpty();
}

void InstallationJournal::drop(const QString& package, int entryId)
{
    // Should the entry stay, the next run undoes its work once more, which
    // finds nothing left to undo.
    if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries({entryId}))
        qCWarning(journalLog) << "Failed to drop journal entry" << entryId << "of" << package << ":" << failure->message;
    const auto change = changes.find(package);
    if (change == changes.end())
        return;
    change->entries.removeAll(entryId);
    if (change->entries.isEmpty())
        changes.erase(change);
}

void InstallationJournal::finishRetirement(const QString& package)
{
    const auto entry = retirements.constFind(package);
    if (entry == retirements.cend())
        return;
    if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries({*entry}))
        qCWarning(journalLog) << "Failed to drop the retirement entry of" << package << ":" << failure->message;
    retirements.erase(entry);
}

bool InstallationJournal::finishInstallActions()
{
    if (pendingInstallActions.isEmpty())
        return true;
    const std::vector<int> entries(pendingInstallActions.cbegin(), pendingInstallActions.cend());
    pendingInstallActions.clear();
    if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries(entries)) {
        qCWarning(journalLog) << "Failed to drop the entries of the install actions run:" << failure->message;
        return false;
    }
    return true;
}

InstallationJournal& StepJournal::get()
{
    if (shared)
        return *shared;
    if (!own)
        own = std::make_unique<InstallationJournal>(*registry);
    return *own;
}

} // namespace zentor::step
