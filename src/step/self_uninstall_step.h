#pragma once

#include <QObject>
#include <QString>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::step {

// The two parts of a self-upgrade that concern the version being replaced:
// before the new version is installed, removing the links that the installed
// one created; afterwards, unregistering the older of the two installed
// versions and scheduling the removal of its folder. Each call reports with
// one signal before it returns; nothing is kept between calls.
class SelfUninstallStep : public QObject {
    Q_OBJECT
public:
    // The registry is not owned.
    SelfUninstallStep(QString installDir, registry::PackageRegistry* registry);
    ~SelfUninstallStep() override;

    void removeSymlinks();
    void uninstallOldVersion();

signals:
    void symlinksRemoved(bool success);
    void finished(bool success);

private:
    QString installDir;
    registry::PackageRegistry* registry;
};

} // namespace zentor::step
