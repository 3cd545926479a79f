#pragma once

#include "act/package_action_rows.h"
#include "registry/installed_package.h"
#include "registry/package_registry.h"
#include "step/change_record.h"
#include "step/file_mover.h"
#include "step/installation_journal.h"
#include "step/links_on_the_way.h"
#include "step/place_check.h"
#include "step/operation_step.h"
#include "types/names.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace zentor::step {

// Removes installed packages, one per event-loop turn, on the thread that
// drives it: every recorded file is moved aside, below a folder named after
// its root's key, links to folders are removed, folders left empty go, and
// the package leaves the registry. A file goes aside on the file system it
// lies on (MovedAsidePlaces): into the staging directory, or, from a root on
// another file system, into that root's own folder of moved-aside files; a
// killed run's next run puts it back from there whatever became of the run's
// temporary folder. The folders that hold what goes aside are owner-only
// from the moment they are made, and the journal keeps the rights of the
// folders that the removal may leave empty and remove, so that undoing makes
// them again as they were: no other user reaches a file that its folders
// kept from them, neither aside nor back in place. Nothing is deleted for
// good here; the clean-up removes what was moved aside at the end.
//
// In upgrade mode the step keeps what putting a package back needs (the
// moves, the removed links, the registry record and its action rows): a
// package whose files cannot all be moved is put back at once, and abort
// puts back every package removed.
//
// What a package's files are about to go through is in the installation
// journal before the first moves; its unregistration and the end of its
// journal entries are one transaction, after the folders it changed are on
// disk. A package that a new version replaces stays registered here: the
// install step's commit of the new version unregisters it, so that one of the
// two is registered at every moment.
class UninstallStep : public OperationStep {
    Q_OBJECT
public:
    enum Error {
        // The package is not installed exactly once, its record does not
        // load, or the registry refuses to let it go; its files stay.
        DbError = 1,
        // Upgrade mode: a file could not be moved out; the package is back.
        RemovalError = 2,
    };
    Q_ENUM(Error)

    // Working from construction until the queue is first found empty.
    // Removing runs on the calling thread.
    UninstallStep(const QString& installDir, registry::PackageRegistry* registry);
    // Never puts anything back.
    ~UninstallStep() override;

    // All before uninstall.
    void setUpgrade(bool upgrade);
    // The staging directory: on the installation's file system.
    void setUninstalledDir(const QString& uninstalledDir);
    // Upgrade mode: the packages that the install stage replaces by a new
    // version of the same name.
    void setReplacedPackages(const QVector<PackageName>& names);
    // The journal the run's other steps share; without one the step keeps
    // its own. Not owned.
    void setJournal(InstallationJournal* journal);

    // Queues the names; the first package is removed inside this call.
    void uninstall(const QVector<PackageName>& names);
    // Drops the queue; in upgrade mode puts back every removed package,
    // oldest first, and ends with rolledBack. Plain mode emits nothing.
    void abort() override;
    bool isWorking() const override;

    // Why the package last reported with error failed, for the user, without
    // a full stop: the registry that does not hold it or could not let it go
    // (with the registry's words), the journal that could not be written, or
    // the file that could not be moved out.
    QString failureReason() const { return lastFailure; }

    // A file or link that the removal of a package left where it was: plain
    // mode takes out what it can and unregisters the package all the same.
    struct LeftFile {
        // Where it stays, as the user finds it.
        QString path;
        // As the registry keeps it, why it stayed among it.
        registry::LeftFileEntry record;
    };
    // What the package last reported with uninstalled left in place, in the
    // order of its files; none in upgrade mode.
    const QVector<LeftFile>& leftFiles() const { return lastLeftovers.left; }
    // A file of the package that its removal did not look for, and why: the
    // way to it leads through a link that no installed package holds, or out
    // of the folders a package may change. What lies there may be another's,
    // so it is neither taken for the package's nor kept as left.
    struct PassedFile {
        QString path;
        QString cause;
    };
    // Those of the package last reported with uninstalled, in the order of
    // its files; none in upgrade mode.
    const QVector<PassedFile>& passedFiles() const { return lastLeftovers.passed; }

signals:
    void uninstalled(zentor::PackageName name);
    void error(zentor::PackageName name, zentor::step::UninstallStep::Error);
    // The queue ran empty; in plain mode also after a DbError.
    void finished();
    void rolledBack();

private:
    // What putting one package back needs; its files and links come back
    // by the journal's record of their removal.
    struct UninstalledRecord {
        registry::InstalledPackage package;
        QString packageName;
        // The package's action rows as they were before its record went.
        registry::PackageActionRows actionRows;
        int packageId = 0;
        // Still registered: a new version replaces it.
        bool replaced = false;
        // As the journal had it, and the entry while it is open.
        ChangeRecord change{};
        int entry = 0;
    };

    // Why a recorded file has no place to be taken from.
    struct Unreached {
        QString cause{};
        // What lies there is not looked at (a PassedFile): the way leads
        // through a link that is not followed, or out of the folders a
        // package may change.
        bool passedBy = false;
    };

    // One recorded file: where it is and where it goes.
    struct PlannedRemoval {
        QString path;
        // As the registry has it.
        types::DirectoryKey key = types::DirectoryKey::InstallDirectory;
        QString subpath{};
        // Where it lies below its root; none when its root cannot be found
        // or links lead it out of there, for the reason given.
        std::optional<Place> place{};
        Unreached unreached{};
        // Where it waits below the run's folder of removed files; none for
        // a link to a folder, which is removed, not moved.
        std::optional<Place> staged{};
    };

    // What the removal of a package did not take out.
    struct Leftovers {
        QVector<LeftFile> left;
        QVector<PassedFile> passed;
    };

    // Taking one package's files out, worked out before anything moves.
    struct RemovalPlan {
        std::vector<PlannedRemoval> files;
        // Its root and the folder that held it below the root, for each file.
        QSet<QPair<QString, QString>> directories;
        ChangeRecord change;
        // The folders whose rights the change records, by path.
        QSet<QString> foldersSeen;
    };

    void processNext();
    void uninstallPackage(const QString& name);
    // error(DbError) for the reason; in plain mode finished follows.
    void reportDbError(const QString& name, const QString& reason);
    RemovalPlan planRemoval(const std::vector<registry::InstalledFile>& files);
    // Adds the rights of every folder on the way to the file, below its root.
    static void recordFolderRights(const Place& file, RemovalPlan& plan);
    // Where the recorded file lies below its root: as its path says, or, as
    // an earlier version may have placed it through an installed package's
    // link, where such links lead. A link on the way that no installed
    // package holds (a user's in a folder open to all, say) is never
    // followed: why none then, and the file is left where it is.
    std::expected<Place, Unreached> placeTakenFrom(const QDir& root, types::DirectoryKey key, const QString& subpath,
                                                   PlaceCheck& places, LinksOnTheWay& walks) const;
    // Takes every file out. In upgrade mode the first file that stays ends
    // it with why, for the caller to undo what was done; otherwise it is
    // left in place, with why, and the rest goes on: what stayed, and what
    // was not looked for, is the result. A file that the system shows gone
    // already stays nowhere; one that it cannot show stays. A folder in the
    // place of a file is not taken at all: it stays as a file that could
    // not be moved, so that an upgrade puts the package back and ends, and
    // an uninstall tells it as left.
    std::expected<Leftovers, QString> moveFilesOut(const RemovalPlan& plan);
    // What the file that stayed is kept as, with the system's words for why.
    static LeftFile leftFile(const QString& path, const PlannedRemoval& file, const QString& cause);
    // Puts back what the removal of the package did, as far as it got (the
    // journal's record of it, so that every file that can come back does);
    // the entry goes once everything is back, or stays for the next run.
    void undoRemoval(const QString& name, const ChangeRecord& change, int entry);
    // Unregisters the package, records what it left in place and ends its
    // journal entries in one transaction; why not, when that fails.
    std::expected<void, QString> unregister(const QString& name, int packageId, const QVector<LeftFile>& left);
    void removeEmptyDirs(const QSet<QPair<QString, QString>>& directories);
    void rollback();
    // False when the package cannot come back.
    bool putBack(UninstalledRecord& record);

    bool working = true;
    bool aborted = false;
    bool upgrade = false;
    QString installDir;
    QString uninstalledDir;
    registry::PackageRegistry* registry;
    QVector<PackageName> pending;
    QVector<PackageName> replacedPackages;
    StepJournal journal{registry, installDir};
    // One per package removed in upgrade mode, in removal order; kept after
    // finished for a later abort.
    std::vector<UninstalledRecord> removedPackages;
    QString lastFailure;
    Leftovers lastLeftovers;
};

} // namespace zentor::step
