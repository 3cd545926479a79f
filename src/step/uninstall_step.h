#pragma once

#include "act/package_action_rows.h"
#include "registry/installed_package.h"
#include "registry/package_registry.h"
#include "step/file_mover.h"
#include "step/operation_step.h"
#include "types/names.h"
#include "util/removed_links.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

namespace zentor::step {

// Removes installed packages, one per event-loop turn, on the thread that
// drives it: every recorded file is moved into the staging directory, below
// a folder named after its root's key, links to folders are removed, folders
// left empty go, and the package leaves the registry. Nothing is deleted for
// good here; the clean-up removes the staging directory at the end.
//
// In upgrade mode the step keeps what putting a package back needs (the
// moves, the removed links, the registry record and its action rows): a
// package whose files cannot all be moved is put back at once, and abort
// puts back every package removed.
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

    // Both before uninstall.
    void setUpgrade(bool upgrade);
    void setUninstalledDir(const QString& uninstalledDir);

    // Queues the names; the first package is removed inside this call.
    void uninstall(const QVector<PackageName>& names);
    // Drops the queue; in upgrade mode puts back every removed package,
    // oldest first, and ends with rolledBack. Plain mode emits nothing.
    void abort() override;
    bool isWorking() const override;

signals:
    void uninstalled(zentor::PackageName name);
    void error(zentor::PackageName name, zentor::step::UninstallStep::Error);
    // The queue ran empty; in plain mode also after a DbError.
    void finished();
    void rolledBack();

private:
    // What putting one package back needs.
    struct UninstalledRecord {
        registry::InstalledPackage package;
        // The removed links to folders.
        util::RemovedLinks links;
        FileMover mover;
        QString packageName;
        // The package's action rows as they were before its record went.
        registry::PackageActionRows actionRows;
    };

    struct MovedContents {
        util::RemovedLinks links;
        FileMover mover;
    };

    void processNext();
    void uninstallPackage(const QString& name);
    // error(DbError); in plain mode finished follows.
    void reportDbError(const QString& name);
    // Takes every file out. In upgrade mode the first file that stays undoes
    // what was done and gives nothing; otherwise it is left in place and the
    // rest goes on.
    std::optional<MovedContents> moveFilesOut(const std::vector<registry::InstalledFile>& files);
    void removeEmptyDirs(const QSet<QPair<QString, QString>>& directories);
    void rollback();

    bool working = true;
    bool aborted = false;
    bool upgrade = false;
    QString installDir;
    QString uninstalledDir;
    registry::PackageRegistry* registry;
    QVector<PackageName> pending;
    // One per package removed in upgrade mode, in removal order; kept after
    // finished for a later abort.
    std::vector<UninstalledRecord> removedPackages;
};

} // namespace zentor::step
