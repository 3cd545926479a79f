#pragma once

#include "step/installation_journal.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <optional>

namespace zentor::registry {
class PackageRegistry;
struct InstalledPackage;
}

namespace zentor::step {

// The two parts of a self-upgrade that concern the version being replaced:
// before the new version is installed, handing the links that the installed
// one created over to the new version's installation, which puts its own in
// their place, each in one step, and removes the rest: the program is
// started through them, and a link that stood empty for a moment could
// leave nothing to start it by, should the run be killed then. Afterwards,
// unregistering the older of the two installed versions and scheduling the
// removal of its folder. Each call reports with one signal before it
// returns. What the new version's registration leaves to do, the old
// version's unregistration and the removal of its folder, goes into the
// installation journal with that registration and stays there until both
// are done.
class SelfUninstallStep : public QObject {
    Q_OBJECT
public:
    // The registry is not owned.
    SelfUninstallStep(QString installDir, registry::PackageRegistry* registry);
    ~SelfUninstallStep() override;

    // The journal the install step of the run shares: the new version's
    // registration commits what is left to do with it. Not owned.
    void setJournal(InstallationJournal* journal);

    // What a self-upgrade that was cut short after the new version's
    // registration left to do: the old version's unregistration, while a
    // newer one is registered, and the scheduled removal of its folder, once
    // no registered version uses it. Why it could not be done, if so.
    std::optional<QString> completeRetirement(const Retirement& retirement);

    // Takes the recorded links of the one installed version as they stand
    // on disk, for handedOverLinks; a recorded link's place that holds
    // anything but a link is cleared (a folder only while empty).
    void handOverSymlinks();
    // For the install step of the new version (InstallStep::replaceLinks).
    QVector<LinkRecord> handedOverLinks() const { return handedOver; }
    // Why handOverSymlinks last reported failure, for the user: the package
    // that is not installed, installed more than once, or whose record
    // cannot be read.
    QString whyNoLinksHandedOver() const { return handOverFailure; }
    // The version just installed stays: it must be the newer of the two,
    // and the folder of the one that goes must not be where a link of the
    // remaining version leads. Otherwise nothing changes and the step fails.
    void uninstallOldVersion(const QString& installedVersion);

signals:
    void symlinksHandedOver(bool success);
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
    StepJournal journal{registry, installDir};
    QVector<LinkRecord> handedOver;
    QString handOverFailure;
};

} // namespace zentor::step
