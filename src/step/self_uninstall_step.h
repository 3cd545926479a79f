#pragma once

#include "step/installation_journal.h"
#include "util/removed_links.h"

#include <QObject>
#include <QString>

#include <optional>

namespace zentor::registry {
class PackageRegistry;
struct InstalledPackage;
}

namespace zentor::step {

// The two parts of a self-upgrade that concern the version being replaced:
// before the new version is installed, removing the links that the installed
// one created; afterwards, unregistering the older of the two installed
// versions and scheduling the removal of its folder. Each call reports with
// one signal before it returns. The removed links are kept, so that they can
// be put back when the new version does not get installed: without them the
// installed version cannot be started where it always was. The removal is in
// the installation journal before it starts, with what the new version's
// registration leaves to do: the old version's unregistration and the removal
// of its folder, which stay in the journal until both are done.
class SelfUninstallStep : public QObject {
    Q_OBJECT
public:
    // The registry is not owned.
    SelfUninstallStep(QString installDir, registry::PackageRegistry* registry);
    ~SelfUninstallStep() override;

    // The journal the install step of the run shares: the link removal opens
    // the change that the new version's registration commits. Not owned.
    void setJournal(InstallationJournal* journal);

    // What a self-upgrade that was cut short after the new version's
    // registration left to do: the old version's unregistration, while a
    // newer one is registered, and the scheduled removal of its folder, once
    // no registered version uses it. Why it could not be done, if so.
    std::optional<QString> completeRetirement(const Retirement& retirement);

    void removeSymlinks();
    // Makes the links that removeSymlinks took away again; true when all are back.
    bool restoreSymlinks();
    // The version just installed stays: it must be the newer of the two,
    // and the folder of the one that goes must not be where a link of the
    // remaining version leads. Otherwise nothing changes and the step fails.
    void uninstallOldVersion(const QString& installedVersion);

signals:
    void symlinksRemoved(bool success);
    void finished(bool success);

private:
    enum class Retired { Done, KeptBoth, Failed };
    // Unregisters the old version (when it still is) and schedules the
    // removal of its folder, unless a link of the remaining version leads
    // into it.
    Retired retireVersion(std::optional<int> oldId, const QString& oldVersion,
                          const std::optional<registry::InstalledPackage>& remaining);
    // The first link of the package that leads to the folder or below it.
    std::optional<QString> linkInto(const registry::InstalledPackage& package, const QString& folder) const;

    QString installDir;
    registry::PackageRegistry* registry;
    util::RemovedLinks removedLinks;
    StepJournal journal{registry};
    // Of the journal entry of the link removal, while it is open.
    std::optional<int> linksEntry;
};

} // namespace zentor::step
