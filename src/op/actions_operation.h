#pragma once

#include "act/action_spec.h"
#include "io/input_output.h"
#include "op/operation.h"
#include "registry/package_registry.h"
#include "step/actions_step.h"
#include "types/names.h"

#include <QString>
#include <QVector>

#include <memory>
#include <optional>

namespace zentor::op {

// "run-actions": runs the recorded uninstall actions, then the recorded
// install actions, of installed packages again, one package at a time,
// without touching their files or registry rows, holding the installation
// as the runs that change it do (InstallationLock). It finishes with success
// whatever the packages report; only a missing registry, or another run that
// holds the installation, fails it.
class ActionsOperation : public Operation {
public:
    ActionsOperation(QString installDir, std::shared_ptr<io::InputOutput> io);

    void addInstallActionPackages(const QVector<PackageName>& packages);
    void addUninstallActionPackages(const QVector<PackageName>& packages);
    void setRunOnlyActions(const std::optional<act::ActionSpec>& spec);
    void setSkipActions(const std::optional<act::ActionSpec>& spec);
    void setRegistry(registry::PackageRegistry* registry);

    void exec() override;

private:
    void runNextPackage();
    void onActionsRunFinished(bool allSuccess);
    // After the warning of a package whose actions did not all run: why,
    // when the run knows; empty otherwise.
    QString failureCause() const;
    // Runs packages until one is left running on the worker. A package whose
    // run ends synchronously reports from inside the call that started it;
    // its successor is started here, after that call has returned, so that
    // many packages without actions do not nest one call per package.
    void continueWithNextPackage();

    QString installDir;
    std::shared_ptr<io::InputOutput> io;
    QVector<PackageName> installActionPackages;
    QVector<PackageName> uninstallActionPackages;
    std::optional<act::ActionSpec> runOnlyActions;
    std::optional<act::ActionSpec> skipActions;
    QString currentPackage;
    registry::PackageRegistry* registry = nullptr;
    std::unique_ptr<step::ActionsStep> actionsStep;
    bool startingPackages = false;
    bool nextPackageDue = false;
};

} // namespace zentor::op
