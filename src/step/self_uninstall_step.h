#pragma once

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
// installed version cannot be started where it always was.
class SelfUninstallStep : public QObject {
    Q_OBJECT
public:
    // The registry is not owned.
    SelfUninstallStep(QString installDir, registry::PackageRegistry* registry);
    ~SelfUninstallStep() override;

    void removeSymlinks();
    // Makes the links that removeSymlinks took away again; true when all are back.
    bool restoreSymlinks() const;
    // The version just installed stays: it must be the newer of the two,
    // and the folder of the one that goes must not be where a link of the
    // remaining version leads. Otherwise nothing changes and the step fails.
    void uninstallOldVersion(const QString& installedVersion);

signals:
    void symlinksRemoved(bool success);
    void finished(bool success);

private:
    // The first link of the package that leads to the folder or below it.
    std::optional<QString> linkInto(const registry::InstalledPackage& package, const QString& folder) const;

    QString installDir;
    registry::PackageRegistry* registry;
    util::RemovedLinks removedLinks;
};

} // namespace zentor::step
