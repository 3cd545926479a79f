#pragma once

#include "registry/package_registry.h"
#include "step/operation_step.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::step {

// Removes the temporary files and folders an operation collected, and at the
// end of a run that left no package installed, the installation directory.
// Works inside start(), on the calling thread; idle before and after.
class CleanupStep : public OperationStep {
    Q_OBJECT
public:
    // Without a registry the installation directory is never removed.
    explicit CleanupStep(registry::PackageRegistry* registry);

    // Both end the process for a relative path: callers schedule only
    // absolute ones.
    void scheduleRemoveDir(const QDir& dir);
    void scheduleRemoveFile(const QString& path);
    // Removed by start() when it exists, no package is installed and it
    // holds nothing but zentor's own files (the registry, the temporary
    // folder) and empty folders; otherwise kept, with a warning.
    void setInstallDir(const QDir& dir);

    // Only logs: there is nothing to stop.
    void abort() override;
    bool isWorking() const override;

public slots:
    // The files in the order scheduled, then the folders with everything
    // below them, the last scheduled first (links go as links); failures are
    // logged, not reported. Then the installation directory, if set. Ends
    // with finished(true). What an unfinished package change in the
    // installation journal still moves files from or to stays, with
    // everything around it, until the change is committed or undone.
    void start();

signals:
    void finished(bool success);
    // For the user, during start(): the installation directory was kept.
    void warning(const QString& text);

private:
    // True only when a lookup that could be made found nothing installed.
    bool noPackageInstalled() const;
    void removeInstallDir();
    // Why the installation directory stays, as the warning goes on after its
    // name: it holds what is not the package manager's own ("holds other
    // files"), or a folder that cannot be read ("holds "<folder>", which
    // cannot be read: <cause>"), or cannot be read itself. None when it
    // holds nothing but the package manager's files and empty folders.
    static std::optional<QString> reasonToKeep(const QString& directory);
    static bool removeDirectory(const QString& path);

    registry::PackageRegistry* registry;
    QList<QDir> dirs;
    QStringList files;
    std::optional<QDir> installDir;
};

} // namespace zentor::step
