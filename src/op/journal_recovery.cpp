#include "op/journal_recovery.h"

#include "op/full_disk_report.h"

#include "io/input_output.h"
#include "op/history_record.h"
#include "op/pending_install_actions.h"
#include "platform/path_on_disk.h"
#include "platform/path_steps.h"
#include "platform/stop_point.h"
#include "registry/package_registry.h"
#include "step/change_undo.h"
#include "step/installation_journal.h"
#include "step/journal_places.h"
#include "step/new_program_check.h"
#include "step/self_uninstall_step.h"
#include "types/installation_places.h"
#include "util/self_identity.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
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

// Why the journal keeps entries whose work is done: "done" says what was
// done for them, when anything was, and "left" what that leaves the next run.
QString journalNotCleared(const QString& cause, const QString& done, const QString& left)
{
    const QString notCleared = QStringLiteral("the installation journal cannot be cleared (%1)").arg(cause);
    if (done.isEmpty())
        return notCleared;
    return QStringLiteral("%1, but %2: %3").arg(done, notCleared, left);
}

struct ReadEntry {
    registry::JournalEntry entry;
    step::ChangeRecord change;
};

void appendOnce(QStringList& names, const QString& name)
{
    if (!names.contains(name))
        names.append(name);
}

// Why the entry, a file in another run's temporary folder, is refused, and
// the run to make instead: the one that gives that folder.
void refuseInOtherTemporaryFolder(const registry::JournalEntry& entry, const step::PlaceOutside& outside,
                                  const QString& installDir, const QString& tempDir, Recovery& recovery)
{
    const QString folder = *outside.otherTemporaryFolder;
    recovery.failure = QStringLiteral("the installation journal's entry %1 for %2 names \"%3\", which lies in \"%4\", "
                                      "the temporary folder of an interrupted run, not in \"%5\", the one this run "
                                      "was given")
                           .arg(QString::number(entry.entry_id), entry.package_name,
                                platform::withControlsEscaped(QDir::toNativeSeparators(outside.path)),
                                QDir::toNativeSeparators(folder), QDir::toNativeSeparators(tempDir));
    const bool installationsOwn = platform::pathOnDisk(folder) ==
                                  platform::pathOnDisk(QDir(installDir).absoluteFilePath(types::temporaryFolderName()));
    recovery.remedy = installationsOwn ? QStringLiteral("Run the command again without --tempdir.")
                                       : QStringLiteral("Run the command again with --tempdir \"%1\".")
                                             .arg(QDir::toNativeSeparators(folder));
}

// What the user is told of an entry that is forgotten: the name that no run
// of this installation writes, its control characters shown escaped, and why.
QString forgottenEntry(const registry::JournalEntry& entry, const QString& name, const QString& why)
{
    return QStringLiteral("The installation journal's entry %1 for %2 names \"%3\", %4: the entry is forgotten, and "
                          "what it changed stays as it is.")
        .arg(QString::number(entry.entry_id), entry.package_name,
             platform::withControlsEscaped(QDir::toNativeSeparators(name)), why);
}

// Tells what is forgotten, before it goes: a run cut short between the two
// finds it again and tells it again. The front end tells it (tell, as
// recoverAndReport gives it); the log keeps its copy at the info level.
void tellForgotten(const QStringList& texts, const Tell& tell)
{
    for (const QString& text : texts) {
        qCInfo(recoveryLog).noquote() << text;
        if (tell)
            tell(text);
    }
}

// Takes the entries out of the journal, once told: what would name them
// again is gone. When the journal cannot be cleared of them, they stay,
// nothing of the journal is undone, and the next run tells them again:
// false.
bool forgetEntries(registry::PackageRegistry& registry, const std::vector<int>& entries, Recovery& recovery,
                   const Tell& tell)
{
    if (entries.empty())
        return true;
    tellForgotten(recovery.forgotten, tell);
    platform::stopPoint("forgotten-entries-told");
    if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries(entries)) {
        recovery.failure = QStringLiteral("the installation journal cannot be cleared (%1)").arg(failure->message);
        return false;
    }
    return true;
}

// Where the files that the journal's changes took away stood, each with its
// identity, and the oldest change that took it from there: a file that a
// newer change moved back is home there (see step::StoodThereFirst).
class FilesTakenAway {
public:
    // The changes, newest first.
    explicit FilesTakenAway(const std::vector<ReadEntry>& entries)
    {
        for (std::size_t change = 0; change < entries.size(); ++change) {
            for (const step::MoveBatch& batch : entries[change].change.moves) {
                for (qsizetype index = 0; index < batch.paths.size(); ++index) {
                    const step::OriginIdentity origin = batch.origins.value(index);
                    if (origin.kind == step::OriginIdentity::Kind::File)
                        oldestTaking.insert(key(batch.from + QLatin1Char('/') + batch.paths.at(index), origin.file),
                                            change);
                }
            }
        }
    }

    // For the change at that index: whether an older one took the file from the place.
    step::StoodThereFirst before(std::size_t change) const
    {
        return [this, change](const QString& place, const platform::FileIdentity& file) {
            const auto taking = oldestTaking.constFind(key(place, file));
            return taking != oldestTaking.cend() && *taking > change;
        };
    }

private:
    static QString key(const QString& place, const platform::FileIdentity& file)
    {
        return platform::toText(file) + QLatin1Char('/') + QDir::cleanPath(place);
    }

    QHash<QString, std::size_t> oldestTaking;
};

// The entries, newest first; nothing when one cannot be read or moves a
// file of another run's temporary folder, since undoing the others around it
// could undo them in the wrong order. An entry that names what the system
// cannot take as one plain place, or a place outside the installation and
// its temporary folder, is none that a run of this installation wrote and
// none to act on: it is forgotten, and the others are undone without it (see
// Recovery::forgotten).
std::optional<std::vector<ReadEntry>> readEntries(registry::PackageRegistry& registry, step::JournalPlaces& places,
                                                  const QString& installDir, const QString& tempDir,
                                                  Recovery& recovery, const Tell& tell)
{
    const auto entries = registry.journalEntries();
    if (!entries) {
        recovery.failure = QStringLiteral("the installation journal cannot be read (%1)").arg(entries.error().message);
        return std::nullopt;
    }
    std::vector<ReadEntry> read;
    std::vector<int> forgotten;
    for (auto entry = entries->crbegin(); entry != entries->crend() && recovery.succeeded(); ++entry) {
        const std::optional<step::ChangeRecord> change = step::changeOf(*entry);
        if (!change) {
            recovery.failure = QStringLiteral("the installation journal holds an entry for %1 that this version of "
                                              "the package manager cannot read (format %2)")
                                   .arg(entry->package_name, QString::number(entry->format));
        } else if (const std::optional<QString> name = step::unplainName(*change)) {
            forgotten.push_back(entry->entry_id);
            recovery.forgotten.append(forgottenEntry(*entry, *name, QStringLiteral("which is no plain place")));
        } else if (const std::optional<step::PlaceOutside> outside = places.placeOutside(*change);
                   outside && outside->otherTemporaryFolder) {
            refuseInOtherTemporaryFolder(*entry, *outside, installDir, tempDir, recovery);
            // The front end tells it (recoverAndReport), and standard error
            // beside it does not repeat it.
            qCInfo(recoveryLog).noquote() << "Refusing journal entry" << entry->entry_id << ":" << recovery.failure;
        } else if (outside) {
            forgotten.push_back(entry->entry_id);
            recovery.forgotten.append(forgottenEntry(
                *entry, outside->path, QStringLiteral("which lies outside the installation and its temporary folder")));
        } else {
            read.push_back({*entry, *change});
        }
    }
    const bool cleared = forgetEntries(registry, forgotten, recovery, tell);
    if (recovery.succeeded())
        return read;
    for (const registry::JournalEntry& entry : *entries) {
        const bool gone = cleared && std::find(forgotten.cbegin(), forgotten.cend(), entry.entry_id) != forgotten.cend();
        if (!gone)
            appendOnce(recovery.unrecovered, entry.package_name);
    }
    return std::nullopt;
}

// Undoes one entry as far as it goes; false, with the entry kept, when a
// later run may still undo more. What no run can undo any more is told
// before the entry goes.
bool undoEntry(const ReadEntry& read, step::PlaceRoots& roots, const step::StoodThereFirst& stoodThere,
               Recovery& recovery, const Tell& tell)
{
    const step::Undoing undoing = step::undoChangeAsFarAsItGoes(read.change, roots, stoodThere);
    if (!undoing.failures.isEmpty()) {
        recovery.failure = undoing.failures.join(QStringLiteral("; "));
        return false;
    }
    for (const QString& failure : step::syncTouchedFolders(read.change))
        qCWarning(recoveryLog) << "Failed to bring the undoing to disk:" << failure;
    QStringList notUndone;
    for (const QString& rest : undoing.beyondReach)
        notUndone.append(QStringLiteral("The interrupted run could not undo all of its changes to %1: %2.")
                             .arg(read.entry.package_name, rest));
    tellForgotten(notUndone, tell);
    recovery.notUndone += notUndone;
    return true;
}

// Undoes or finishes one entry and drops it; false, with the entry kept, when
// that cannot be done.
bool recoverEntry(registry::PackageRegistry& registry, const QString& installDir, step::PlaceRoots& roots,
                  const ReadEntry& read, const step::StoodThereFirst& stoodThere, Recovery& recovery, const Tell& tell)
{
    const QString& package = read.entry.package_name;
    if (read.change.retirement) {
        step::SelfUninstallStep retiring(installDir, &registry);
        if (const std::optional<QString> failure = retiring.completeRetirement(*read.change.retirement)) {
            recovery.failure = *failure;
            return false;
        }
    } else if (!undoEntry(read, roots, stoodThere, recovery, tell)) {
        return false;
    }
    // Done on disk, but still in the journal: the package is told among what
    // is left, with what was done for it, never as done besides.
    if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries({read.entry.entry_id})) {
        const QString done = read.change.retirement
                                 ? QStringLiteral("the retirement of the old version of %1 is finished").arg(package)
                                 : QStringLiteral("the changes to %1 are undone").arg(package);
        recovery.failure =
            journalNotCleared(failure->message, done, QStringLiteral("its entry stays for the next run"));
        return false;
    }
    appendOnce(read.change.retirement ? recovery.finished : recovery.undone, package);
    qCInfo(recoveryLog) << "Recovered journal entry" << read.entry.entry_id << "of" << package;
    return true;
}

// Runs the install actions that commits left to run, oldest first, those of
// one run together, as its stage would have: then their entries go, whatever
// the actions' results. False, with the entries of what did not run kept,
// when the actions cannot be read or the entries cleared.
bool finishInstallActions(registry::PackageRegistry& registry, const QString& installDir,
                          const std::vector<ReadEntry>& pending, Recovery& recovery)
{
    for (auto group = pending.cbegin(); group != pending.cend();) {
        const step::PendingInstallActions& filters = *group->change.installActions;
        const auto groupEnd = std::find_if(group, pending.cend(), [&filters](const ReadEntry& read) {
            return *read.change.installActions != filters;
        });
        QVector<PackageName> packages;
        std::vector<int> entries;
        for (auto read = group; read != groupEnd; ++read) {
            entries.push_back(read->entry.entry_id);
            const PackageName package(read->entry.package_name);
            // A package no longer installed has no actions left to run.
            if (!packages.contains(package) &&
                !registry.findPackageIds(package, registry::PackageFilter::Installed).empty())
                packages.append(package);
        }
        const PendingActionsRun run = runPendingInstallActions(registry, installDir, packages, filters);
        // What the actions that ran did is told, whether or not their entries go.
        recovery.actionFailures += run.failures;
        recovery.rebootRequired = recovery.rebootRequired || run.rebootRequired;
        if (!run.loaded) {
            recovery.failure = QStringLiteral("the install actions left to run cannot be read");
        } else if (const std::optional<registry::err::Error> failure = registry.deleteJournalEntries(entries)) {
            const QStringList ran(packages.cbegin(), packages.cend());
            const QString done = ran.isEmpty() ? QString()
                                               : QStringLiteral("the install actions of %1 have run")
                                                     .arg(ran.join(QStringLiteral(", ")));
            recovery.failure =
                journalNotCleared(failure->message, done, QStringLiteral("the next run runs them again"));
        }
        if (!recovery.succeeded()) {
            for (auto left = group; left != pending.cend(); ++left)
                appendOnce(recovery.unrecovered, left->entry.package_name);
            return false;
        }
        for (const PackageName& package : std::as_const(packages))
            appendOnce(recovery.finished, package);
        group = groupEnd;
    }
    return true;
}

void closeUnfinishedRuns(registry::PackageRegistry& registry, Recovery& recovery)
{
    const dovrel4::repo::Repository<HistoryRecord> history = registry.pkgOperationHistoryTable();
    std::vector<HistoryRecord> runs = history.select(UnfinishedRuns{});
    recovery.interruptedRuns = static_cast<int>(runs.size());
    const QString summary =
        recovery.succeeded() ? recovery.summary()
                             : QStringList{recovery.summary(), recovery.failureMessage()}.join(QLatin1Char(' ')).trimmed();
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
    // A failure says what was left.
    if (parts.isEmpty() && succeeded())
        parts.append(QStringLiteral("Interrupted run found: nothing was left to undo."));
    return parts.join(QLatin1Char(' '));
}

QString Recovery::failureMessage() const
{
    return QStringLiteral("Failed to undo an interrupted run of %1: %2. %3")
        .arg(unrecovered.join(QStringLiteral(", ")), failure,
             remedy.isEmpty() ? QStringLiteral("Fix this, then run the command again.") : remedy);
}

Recovery recoverInterruptedRuns(registry::PackageRegistry& registry, const QString& installDir,
                                const QString& tempDir, const Tell& tell)
{
    Recovery recovery;
    // What a self-upgrade killed while its new program answered --version
    // left running goes first: undoing its install removes that program's folder.
    if (const std::optional<QString> running = step::endLeftProgramCheck(registry, installDir, tell)) {
        recovery.failure = *running;
        recovery.unrecovered.append(util::selfPackageName());
        closeUnfinishedRuns(registry, recovery);
        return recovery;
    }
    step::PlaceRoots roots(installDir, recoveryLog());
    step::JournalPlaces places(installDir, tempDir, roots);
    if (const std::optional<std::vector<ReadEntry>> entries =
            readEntries(registry, places, installDir, tempDir, recovery, tell)) {
        const FilesTakenAway takenAway(*entries);
        // Install actions run once every half-done change is undone, so
        // that they find the files of the installation as registered.
        std::vector<ReadEntry> pending;
        for (auto entry = entries->cbegin(); entry != entries->cend(); ++entry) {
            if (entry->change.installActions) {
                pending.insert(pending.begin(), *entry);
                continue;
            }
            const std::size_t index = static_cast<std::size_t>(entry - entries->cbegin());
            if (recoverEntry(registry, installDir, roots, *entry, takenAway.before(index), recovery, tell))
                continue;
            for (auto left = entry; left != entries->cend(); ++left)
                appendOnce(recovery.unrecovered, left->entry.package_name);
            for (const ReadEntry& left : pending)
                appendOnce(recovery.unrecovered, left.entry.package_name);
            break;
        }
        if (recovery.succeeded())
            finishInstallActions(registry, installDir, pending, recovery);
    }
    closeUnfinishedRuns(registry, recovery);
    return recovery;
}

Recovery recoverAndReport(registry::PackageRegistry& registry, const QString& installDir, const QString& tempDir,
                          io::InputOutput& io)
{
    const Recovery recovery =
        recoverInterruptedRuns(registry, installDir, tempDir, [&io](const QString& text) { io.printWarning(text); });
    if (recovery.foundAnything() && !recovery.summary().isEmpty())
        io.printWarning(recovery.summary());
    for (const QString& failure : recovery.actionFailures)
        io.printWarning(failure);
    if (recovery.rebootRequired)
        io.notifyRebootRequired();
    if (!recovery.succeeded()) {
        io.printWarning(recovery.failureMessage());
        reportFullDisk(io, installDir);
    }
    return recovery;
}

} // namespace zentor::op
