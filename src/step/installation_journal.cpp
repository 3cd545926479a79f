/*
 * Keeps one run's installation journal in the registry, and mirrors in memory each package's open
 * entries and the work left after its commits. A step records its planned change before touching
 * files; a commit later runs the registry work, deletes the package's entries and writes entries
 * for any retirement or install actions still to do, all in one transaction, and only then updates
 * memory. Undoing is collected with deferUndoing and committed together; when that fails or is
 * abandoned, the packages' open changes are undone on disk, newest first. Free helpers read
 * entries back into change records and list the folders that open entries move between.
 */
#include "step/installation_journal.h"

#include "platform/stop_point.h"
#include "registry/package_registry.h"
#include "step/change_undo.h"

#include <QDir>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(journalLog, "zentor.step.journal", QtInfoMsg)

registry::JournalEntry entryOf(const QString& package, const ChangeRecord& change)
{
    // An empty origins string is stored as no value; changeOf turns the missing value back into an
    // empty string, so both read back the same.
    const QString origins = toJournalOrigins(change);
    return {0, formatOf(change), package, QString::fromUtf8(toJournalContent(change)),
            origins.isEmpty() ? std::nullopt : std::optional(origins)};
}

} // namespace

std::optional<ChangeRecord> changeOf(const registry::JournalEntry& entry)
{
    // No value when the content cannot be read in the entry's format; the caller must then leave
    // the entry alone.
    const std::optional<ChangeRecord> change = fromJournalContent(entry.content.toUtf8(), entry.format);
    if (!change)
        return std::nullopt;
    return withJournalOrigins(*change, entry.origin_identities.value_or(QString()));
}

std::optional<QStringList> foldersTheJournalMoves(const registry::PackageRegistry& registry,
                                                  const QLoggingCategory& category)
{
    const std::expected<std::vector<registry::JournalEntry>, registry::err::Error> entries = registry.journalEntries();
    // A registry that cannot be read yields no list at all, so callers treat every folder as
    // possibly in use rather than none.
    if (!entries) {
        qCWarning(category) << "Cannot tell what the installation journal needs:" << entries.error().message;
        return std::nullopt;
    }
    QStringList folders;
    for (const registry::JournalEntry& entry : *entries) {
        const std::optional<ChangeRecord> change = changeOf(entry);
        // An entry this program cannot read may need anything.
        if (!change)
            return std::nullopt;
        // Both ends of each batch are listed, cleaned so that touchesAnyOf can compare them as
        // plain strings; duplicates are kept.
        for (const MoveBatch& batch : change->moves)
            folders << QDir::cleanPath(batch.from) << QDir::cleanPath(batch.to);
    }
    return folders;
}

bool touchesAnyOf(const QString& path, const QStringList& folders)
{
    const QString cleanPath = QDir::cleanPath(path);
    for (const QString& folder : folders) {
        // The separator is needed: with folder "/a/b", the path "/a/b/c" lies in it and "/a" holds
        // it, but "/a/bc" does neither.
        if (cleanPath == folder || cleanPath.startsWith(folder + QLatin1Char('/')) ||
            folder.startsWith(cleanPath + QLatin1Char('/')))
            return true;
    }
    return false;
}

InstallationJournal::InstallationJournal(registry::PackageRegistry& registry, QString installDir)
    : registry(registry), installDir(std::move(installDir))
{
}

std::expected<int, QString> InstallationJournal::record(const QString& package, const ChangeRecord& planned)
{
    // The origin identities are part of what is written, so the stored entry and the in-memory
    // copy are the same record.
    const ChangeRecord change = withOriginIdentities(planned);
    // No transaction is passed, so the entry is on disk before any file moves.
    const std::expected<int, registry::err::Error> id = registry.addJournalEntry(entryOf(package, change));
    if (!id) {
        qCWarning(journalLog) << "Failed to write the installation journal for" << package << ":" << id.error().message;
        return std::unexpected(id.error().message);
    }
    // Memory changes only after the write succeeded, and entries are appended in the order they
    // were recorded.
    changes[package].entries.append({*id, change});
    qCDebug(journalLog) << "Journal entry" << *id << "written for" << package;
    platform::stopPoint("journal-written");
    return *id;
}

void InstallationJournal::setReplacedPackage(const QString& package, int packageId)
{
    // This may create an OpenChange with no entries; isOpen stays false for it until record adds
    // one.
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

// Every package's entry is written in one transaction, and the in-memory maps change only after it
// commits.
std::expected<void, QString> InstallationJournal::recordUninstallActions(const QVector<PackageName>& packages,
                                                                        const PendingInstallActions& actions)
{
    // Together or not at all: an action of a package without its entry
    // could run.
    dovrel4::util::TransactionGuard transaction = registry.beginTransaction();
    QHash<QString, int> written;
    for (const QString& package : packages) {
        // The entry carries only the install actions; a failed write returns before commit, so the
        // transaction is never committed.
        const std::optional<int> id = recordLeftWork(package, {.installActions = actions}, transaction);
        if (!id)
            return std::unexpected(QStringLiteral("the installation journal could not be written"));
        written.insert(package, *id);
    }
    if (!transaction.commit())
        return std::unexpected(QStringLiteral("the installation journal could not be written"));
    for (auto entry = written.cbegin(); entry != written.cend(); ++entry) {
        // QHash::insert replaces any id already held for the package.
        pendingInstallActions.insert(entry.key(), entry.value());
        uninstallActions.insert(entry.key(), actions);
    }
    return {};
}

std::optional<PendingInstallActions> InstallationJournal::uninstallActionsRun(const QString& package) const
{
    const auto actions = uninstallActions.constFind(package);
    return actions == uninstallActions.cend() ? std::nullopt : std::optional(*actions);
}

std::expected<void, QString> InstallationJournal::commit(const QString& package, const RegistryWork& work)
{
    return commitTogether({package}, work);
}

std::expected<void, QString> InstallationJournal::commitTogether(const QStringList& packages,
                                                                 const RegistryWork& work)
{
    // When the transaction did not start, the guard's failure text is the reason returned.
    dovrel4::util::TransactionGuard transaction = registry.beginTransaction();
    if (!transaction.isActive())
        return std::unexpected(transaction.failure());
    // The registry work runs first, in the same transaction, so its failure is returned before any
    // journal entry is touched.
    if (std::expected<void, QString> done = work(transaction); !done)
        return done;
    std::vector<int> entries;
    for (const QString& package : packages) {
        // changes.value gives an empty OpenChange for an unknown package, which adds no ids.
        for (const OpenEntry& entry : changes.value(package).entries)
            entries.push_back(entry.id);
        // A later commit of the package in the same run puts an earlier
        // version back, or takes the package away: its install actions go
        // with it.
        if (const auto pending = pendingInstallActions.constFind(package); pending != pendingInstallActions.cend())
            entries.push_back(*pending);
    }
    if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries(entries, transaction)) {
        qCWarning(journalLog) << "Failed to close the journal of" << packages << ":" << failure->message;
        return std::unexpected(failure->message);
    }
    // The new ids are held aside until the transaction commits, so a failed commit leaves memory
    // as it was.
    QHash<QString, int> retirementsLeft;
    QHash<QString, int> installActionsLeft;
    for (const QString& package : packages) {
        const OpenChange change = changes.value(package);
        const std::optional<int> retirement = recordLeftWork(package, {.retirement = change.retirement}, transaction);
        const std::optional<int> installActions =
            recordLeftWork(package, {.installActions = change.installActions}, transaction);
        // recordLeftWork returns nothing both when there is nothing to write and when the write
        // fails; only a part that was set and still has no id is a failure. Example: retirement
        // set and its write failed returns an error, while no retirement at all does not.
        if ((change.retirement && !retirement) || (change.installActions && !installActions))
            return std::unexpected(QStringLiteral("the installation journal could not be written"));
        if (retirement)
            retirementsLeft.insert(package, *retirement);
        if (installActions)
            installActionsLeft.insert(package, *installActions);
    }
    if (!transaction.commit())
        return std::unexpected(transaction.failure());
    // The package's pending id is removed before the new ids are inserted, so a commit that writes
    // fresh install actions leaves only the new entry's id.
    for (const QString& package : packages) {
        changes.remove(package);
        pendingInstallActions.remove(package);
    }
    retirements.insert(retirementsLeft);
    pendingInstallActions.insert(installActionsLeft);
    qCDebug(journalLog) << "Change of" << packages << "committed";
    platform::stopPoint("change-committed");
    return {};
}

void InstallationJournal::deferUndoing(const QString& package, RegistryWork work)
{
    undoing.push_back({package, std::move(work)});
}

bool InstallationJournal::commitUndoing()
{
    // Nothing deferred counts as success.
    if (undoing.empty())
        return true;
    // The list is emptied before running, so a failed or repeated call never runs the same works
    // twice.
    const std::vector<DeferredWork> works = std::exchange(undoing, {});
    const QStringList packages = packagesOf(works);
    const std::expected<void, QString> committed =
        commitTogether(packages, [&works](const dovrel4::util::TransactionGuard& transaction) {
            for (const DeferredWork& deferred : works) {
                if (std::expected<void, QString> done = deferred.work(transaction); !done)
                    return done;
            }
            return std::expected<void, QString>();
        });
    if (!committed) {
        qCWarning(journalLog).noquote() << "Failed to commit the undoing of" << packages.join(QStringLiteral(", "))
                                        << ":" << committed.error();
        // The registry kept its old state, so the disk is brought back to match it.
        undoOpenChanges(packages);
    }
    return committed.has_value();
}

void InstallationJournal::abandonUndoing()
{
    undoOpenChanges(packagesOf(std::exchange(undoing, {})));
}

QStringList InstallationJournal::packagesOf(const std::vector<DeferredWork>& works)
{
    QStringList packages;
    for (const DeferredWork& deferred : works) {
        // Keeps each package once, in the order first seen.
        if (!packages.contains(deferred.package))
            packages.append(deferred.package);
    }
    return packages;
}

void InstallationJournal::undoOpenChanges(const QStringList& packages)
{
    std::vector<std::pair<QString, OpenEntry>> open;
    for (const QString& package : packages) {
        for (const OpenEntry& entry : changes.value(package).entries)
            open.emplace_back(package, entry);
    }
    // Larger ids go first across all packages: ids 7 and 8 of one package and 9 of another are
    // undone 9, 8, 7.
    std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.second.id > b.second.id; });
    PlaceRoots roots(installDir, journalLog());
    for (const auto& [package, entry] : open) {
        const QStringList failures = undoChange(entry.change, roots);
        for (const QString& failure : failures)
            qCWarning(journalLog) << "Failed to undo a change of" << package << ":" << failure;
        // What could not come back stays in the journal for the next run.
        if (failures.isEmpty())
            drop(package, entry.id);
    }
}

std::optional<int> InstallationJournal::recordLeftWork(const QString& package, const ChangeRecord& left,
                                                       const dovrel4::util::TransactionGuard& transaction)
{
    // With neither part set, nothing is written and no id is returned.
    if (!left.retirement && !left.installActions)
        return std::nullopt;
    // The entry is written in the caller's transaction, so it stands or falls with that commit.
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
    change->entries.erase(std::remove_if(change->entries.begin(), change->entries.end(),
                                         [entryId](const OpenEntry& entry) { return entry.id == entryId; }),
                          change->entries.end());
    // An emptied change is erased whole, which also discards its replaced package, retirement and
    // install-action settings.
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
    // The id is forgotten even when the registry delete failed.
    retirements.erase(entry);
}

bool InstallationJournal::finishInstallActions()
{
    if (pendingInstallActions.isEmpty())
        return true;
    // QHash iterators yield values, so this collects the entry ids; memory is cleared before the
    // delete, so a failure leaves those ids only in the registry.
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
    // A shared journal always wins; otherwise one of the step's own is created on first use from
    // the stored registry pointer, which must then be non-null.
    if (shared)
        return *shared;
    if (!own)
        own = std::make_unique<InstallationJournal>(*registry, installDir);
    return *own;
}

} // namespace zentor::step
