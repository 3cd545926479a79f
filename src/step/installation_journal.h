#pragma once

#include "step/change_record.h"
#include "types/names.h"

#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVector>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dovrel4::util {
class TransactionGuard;
}

namespace zentor::registry {
class PackageRegistry;
struct JournalEntry;
}

namespace zentor::step {

// The change an entry of the journal holds; nothing for an entry of another
// format, or content this version cannot read, which must be left alone.
std::optional<ChangeRecord> changeOf(const registry::JournalEntry& entry);

// The folders that the journal's open entries move files from or to, which
// stay with everything around them until their changes are committed or
// undone; nothing when the journal cannot be read, or holds an entry this
// version cannot read, in which case everything stays.
std::optional<QStringList> foldersTheJournalMoves(const registry::PackageRegistry& registry,
                                                  const QLoggingCategory& category);
// Whether the path is one of the folders, lies in one or holds one.
bool touchesAnyOf(const QString& path, const QStringList& folders);

// The installation journal as the steps of one run write it. A package change
// may take the steps of several stages (an upgrade moves the old version's
// files out in the uninstall stage and the new version's in at the install
// stage): each step records its part before it starts, the change stays open
// while any part of it is on disk, and its commit (the registry's new state
// and the end of the change's entries) is one transaction. A change that a
// step undoes itself goes out of the journal part by part, once each part is
// undone. Undoing a run's packages is one commit for all of them, so that no
// moment has one back without what it needs. What a killed run left open,
// the next run undoes (see op/journal_recovery.h).
class InstallationJournal {
public:
    // The registry work that a commit carries out; why it failed, if it did.
    using RegistryWork = std::function<std::expected<void, QString>(const dovrel4::util::TransactionGuard&)>;

    // The registry is not owned; undoing reaches links and folders from the
    // installation's roots (PlaceRoots).
    InstallationJournal(registry::PackageRegistry& registry, QString installDir);

    // Writes what a step is about to do to the package's files, with what
    // stands at each move's origin now: the entry's id once it is on disk,
    // or why it could not be written, in which case nothing may move.
    std::expected<int, QString> record(const QString& package, const ChangeRecord& planned);

    // The registered version that the package's change replaces: its commit
    // unregisters it. Set by the step that opens such a change.
    void setReplacedPackage(const QString& package, int packageId);
    std::optional<int> replacedPackage(const QString& package) const;
    // The new version that undoing the package's upgrade took out: it stays
    // registered until the old version's return unregisters it.
    void setTakenOutReplacement(const QString& package, int packageId);
    std::optional<int> takenOutReplacement(const QString& package) const;
    // What is left to do once the package's change is committed; its commit
    // writes it to the journal.
    void setRetirement(const QString& package, const Retirement& retirement);
    // The package's install actions run after its commit: the commit writes
    // them to the journal as still to run, and a later commit of the package
    // in this run (an undoing) takes them out again.
    void setPendingInstallActions(const QString& package, const PendingInstallActions& actions);

    // Written before the packages' uninstall actions run: until a commit
    // takes a package away or replaces it, its install actions are to run
    // again (by the run that puts it back, or else by the next run), since
    // its uninstall actions may have undone their effects. Why not, when
    // the journal could not be written; then no action may run.
    std::expected<void, QString> recordUninstallActions(const QVector<PackageName>& packages,
                                                        const PendingInstallActions& actions);
    // The filters the package's uninstall actions ran with in this run, if
    // they did: putting it back leaves its install actions to run with them.
    std::optional<PendingInstallActions> uninstallActionsRun(const QString& package) const;

    // Runs the registry work and closes the package's change in one
    // transaction: why not, with nothing changed, when either fails (the
    // work's reason, or the registry's words).
    std::expected<void, QString> commit(const QString& package, const RegistryWork& work);

    // Undoing the run. A step that will put removed packages back when the
    // run is undone says so once it has removed one: the packages undone
    // before that step's turn wait for its commit.
    void expectPutBack() { putBackExpected = true; }
    bool isPutBackExpected() const { return putBackExpected; }
    // Keeps the registry work of undoing the package, whose undoing is
    // recorded and on disk, for the commit of the run's undoing.
    void deferUndoing(const QString& package, RegistryWork work);
    // Runs every work kept and closes the changes of their packages in one
    // transaction. When that fails, the registry keeps what it had, and so
    // does the disk: every open change of those packages is undone, newest
    // first, and leaves the journal once all of it is back.
    bool commitUndoing();
    // Gives the run's undoing up: the registry keeps what it has, and every
    // open change of the packages whose work was kept is undone, newest
    // first, so that the disk agrees with it again.
    void abandonUndoing();
    // Whether the package's change has parts on disk.
    bool isOpen(const QString& package) const;

    // A step undid the work of its own entry: the entry goes.
    void drop(const QString& package, int entryId);
    // The work left after a commit is done: the package's journal is empty.
    void finishRetirement(const QString& package);
    // The run's install-actions stage has run the actions of every package
    // it committed, whatever their results: none is pending any more. False
    // when their entries stay in the registry, so that the next run would
    // run the actions again.
    bool finishInstallActions();

private:
    struct OpenEntry {
        int id = 0;
        ChangeRecord change;
    };

    struct OpenChange {
        QVector<OpenEntry> entries;
        std::optional<int> replacedPackage;
        std::optional<int> takenOutReplacement;
        std::optional<Retirement> retirement;
        std::optional<PendingInstallActions> installActions;
    };

    struct DeferredWork {
        QString package;
        RegistryWork work;
    };

    // commit, for several packages at once.
    std::expected<void, QString> commitTogether(const QStringList& packages, const RegistryWork& work);
    // Writes what a commit leaves for later, if anything: the entry's id.
    std::optional<int> recordLeftWork(const QString& package, const ChangeRecord& left,
                                      const dovrel4::util::TransactionGuard& transaction);
    static QStringList packagesOf(const std::vector<DeferredWork>& works);
    void undoOpenChanges(const QStringList& packages);

    registry::PackageRegistry& registry;
    QString installDir;
    QHash<QString, OpenChange> changes;
    // The entries that commits left for later work, by package.
    QHash<QString, int> retirements;
    QHash<QString, int> pendingInstallActions;
    QHash<QString, PendingInstallActions> uninstallActions;
    bool putBackExpected = false;
    std::vector<DeferredWork> undoing;
};

// The journal a step writes to: the one its run's steps share, once the
// operation has handed it over, or else one of the step's own.
class StepJournal {
public:
    // The registry is not owned.
    StepJournal(registry::PackageRegistry* registry, QString installDir)
        : registry(registry), installDir(std::move(installDir))
    {
    }

    // Not owned.
    void share(InstallationJournal* journal) { shared = journal; }
    InstallationJournal& get();

private:
    registry::PackageRegistry* registry;
    QString installDir;
    InstallationJournal* shared = nullptr;
    std::unique_ptr<InstallationJournal> own;
};

} // namespace zentor::step
