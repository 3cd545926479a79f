#include "op/journal_recovery.h"

#include "io/input_output.h"
#include "op/history_record.h"
#include "registry/package_registry.h"
#include "step/change_undo.h"
#include "step/installation_journal.h"
#include "step/self_uninstall_step.h"

#include <QLoggingCategory>

#include <optional>
#include <vector>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(recoveryLog, "zentor.recovery", QtInfoMsg)

// The history rows without an end: only a run holding the installation lock
// leaves its row open while it works, so with the lock held, every such row
// is one a kill cut short.
class UnfinishedRuns : public dovrel4::repo::Specification {
public:
    dovrel4::repo::Statement whereClause(const QString&) const override
    {
        return {QStringLiteral("where \"ended\" is null"), {}};
    }
};

struct ReadEntry {
    registry::JournalEntry entry;
    step::ChangeRecord change;
};

void appendOnce(QStringList& names, const QString& name)
{
    if (!names.contains(name))
        names.append(name);
}

// The entries, newest first; nothing when one cannot be read, since undoing
// the others around it could undo them in the wrong order.
std::optional<std::vector<ReadEntry>> readEntries(registry::PackageRegistry& registry, Recovery& recovery)
{
    const auto entries = registry.journalEntries();
    if (!entries) {
        recovery.failure = QStringLiteral("the installation journal cannot be read (%1)").arg(entries.error().message);
        return std::nullopt;
    }
    std::vector<ReadEntry> read;
    for (const registry::JournalEntry& entry : *entries)
        appendOnce(recovery.unrecovered, entry.package_name);
    for (auto entry = entries->crbegin(); entry != entries->crend(); ++entry) {
        const std::optional<step::ChangeRecord> change = step::changeOf(*entry);
        if (!change) {
            recovery.failure = QStringLiteral("the installation journal holds an entry for %1 that this version of "
                                              "the package manager cannot read (format %2)")
                                   .arg(entry->package_name)
                                   .arg(entry->format);
            return std::nullopt;
        }
        read.push_back({*entry, *change});
    }
    return read;
}

// Undoes or finishes one entry and drops it; false, with the entry kept, when
// that cannot be done.
bool recoverEntry(registry::PackageRegistry& registry, const QString& installDir, const ReadEntry& read,
                  Recovery& recovery)
{
    const QString& package = read.entry.package_name;
    if (read.change.retirement) {
        step::SelfUninstallStep retiring(installDir, &registry);
        if (const std::optional<QString> failure = retiring.completeRetirement(*read.change.retirement)) {
            recovery.failure = *failure;
            return false;
        }
        appendOnce(recovery.finished, package);
    } else {
        const QStringList failures = step::undoChange(read.change);
        if (!failures.isEmpty()) {
            recovery.failure = failures.join(QStringLiteral("; "));
            return false;
        }
        for (const QString& failure : step::syncTouchedFolders(read.change))
            qCWarning(recoveryLog) << "Failed to bring the undoing to disk:" << failure;
        appendOnce(recovery.undone, package);
    }
    if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries({read.entry.entry_id})) {
        recovery.failure = QStringLiteral("the installation journal cannot be cleared (%1)").arg(failure->message);
        return false;
    }
    qCInfo(recoveryLog) << "Recovered journal entry" << read.entry.entry_id << "of" << package;
    return true;
}

void closeUnfinishedRuns(registry::PackageRegistry& registry, Recovery& recovery)
{
    const dovrel4::repo::Repository<HistoryRecord> history = registry.pkgOperationHistoryTable();
    std::vector<HistoryRecord> runs = history.select(UnfinishedRuns{});
    recovery.interruptedRuns = static_cast<int>(runs.size());
    const QString summary =
        recovery.succeeded() ? recovery.summary() : recovery.summary() + QLatin1Char(' ') + recovery.failureMessage();
    for (HistoryRecord& run : runs) {
        run.ended = currentTimestamp();
        run.success = 0;
        run.error = run.error ? *run.error + QLatin1Char(';') + summary : summary;
        if (history.update(run, dovrel4::repo::GenericSpecification{{historyRecordIdColumn, run.recordId}}) != 1)
            qCWarning(recoveryLog) << "Failed to close the history row of an interrupted run:" << run.recordId;
    }
}

} // namespace

QString Recovery::summary() const
{
    QStringList parts;
    if (!undone.isEmpty())
        parts.append(QStringLiteral("Interrupted run undone: %1.").arg(undone.join(QStringLiteral(", "))));
    if (!finished.isEmpty())
        parts.append(QStringLiteral("Interrupted run finished: %1.").arg(finished.join(QStringLiteral(", "))));
    if (parts.isEmpty())
        parts.append(QStringLiteral("Interrupted run found: nothing was left to undo."));
    return parts.join(QLatin1Char(' '));
}

QString Recovery::failureMessage() const
{
    return QStringLiteral("Failed to undo an interrupted run of %1: %2. Fix this, then run the command again.")
        .arg(unrecovered.join(QStringLiteral(", ")), failure);
}

Recovery recoverInterruptedRuns(registry::PackageRegistry& registry, const QString& installDir)
{
    Recovery recovery;
    if (const std::optional<std::vector<ReadEntry>> entries = readEntries(registry, recovery)) {
        recovery.unrecovered.clear();
        for (auto entry = entries->cbegin(); entry != entries->cend(); ++entry) {
            if (recoverEntry(registry, installDir, *entry, recovery))
                continue;
            for (auto left = entry; left != entries->cend(); ++left)
                appendOnce(recovery.unrecovered, left->entry.package_name);
            break;
        }
    }
    closeUnfinishedRuns(registry, recovery);
    return recovery;
}

Recovery recoverAndReport(registry::PackageRegistry& registry, const QString& installDir, io::InputOutput& io)
{
    const Recovery recovery = recoverInterruptedRuns(registry, installDir);
    if (recovery.foundAnything())
        io.printWarning(recovery.summary());
    if (!recovery.succeeded())
        io.printWarning(recovery.failureMessage());
    return recovery;
}

} // namespace zentor::op
