/*
 * Runs recorded actions one package at a time. exec checks the registry, takes the installation
 * lock and builds a single ActionsStep. Each finished run then returns through
 * continueWithNextPackage to start the next package. Uninstall-action packages are all taken
 * before install-action packages. The operation finishes with success once both lists are empty,
 * whatever each run reported.
 */
#include "op/actions_operation.h"

#include "op/installation_lock.h"
#include "op/registry_absence.h"

#include <utility>

namespace zentor::op {

ActionsOperation::ActionsOperation(QString installDir, std::shared_ptr<io::InputOutput> io)
    : installDir(std::move(installDir)), io(std::move(io))
{
}

void ActionsOperation::addInstallActionPackages(const QVector<PackageName>& packages)
{
    // Appends rather than replaces, so repeated calls accumulate and a name given twice runs
    // twice.
    installActionPackages += packages;
}

void ActionsOperation::addUninstallActionPackages(const QVector<PackageName>& packages)
{
    uninstallActionPackages += packages;
}

void ActionsOperation::setRunOnlyActions(const std::optional<act::ActionSpec>& spec)
{
    runOnlyActions = spec;
}

void ActionsOperation::setSkipActions(const std::optional<act::ActionSpec>& spec)
{
    skipActions = spec;
}

void ActionsOperation::setRegistry(registry::PackageRegistry* registry)
{
    this->registry = registry;
}

void ActionsOperation::exec()
{
    if (!registry) {
        io->printWarning(QStringLiteral("Registry is not available"));
        reportRegistryAbsence(*io, installDir);
        emit finished(false);
        return;
    }
    // The lock is taken before the step exists, so a refused lock starts no actions.
    if (!InstallationLock::holdFor(*this, *io, installDir, registry)) {
        emit finished(false);
        return;
    }
    actionsStep = std::make_unique<step::ActionsStep>(registry, installDir);
    actionsStep->setRunOnlyActions(runOnlyActions);
    actionsStep->setSkipActions(skipActions);
    // The connection is made before the first run, since a run may report from inside the call
    // that starts it.
    connect(actionsStep.get(), &step::ActionsStep::actionsRunFinished, this, &ActionsOperation::onActionsRunFinished);
    continueWithNextPackage();
}

void ActionsOperation::continueWithNextPackage()
{
    // This call was reentered from a run that ended synchronously. It only flags the next package,
    // and the loop below starts it once the current call has returned.
    if (startingPackages) {
        nextPackageDue = true;
        return;
    }
    startingPackages = true;
    // For example, with three packages whose runs end synchronously, each finish sets
    // nextPackageDue. This loop then starts all three and the final "Done" at one depth instead of
    // four nested calls.
    do {
        nextPackageDue = false;
        runNextPackage();
    } while (nextPackageDue);
    startingPackages = false;
}

void ActionsOperation::runNextPackage()
{
    // takeFirst consumes the list, so each package runs once in the order given.
    if (!uninstallActionPackages.isEmpty()) {
        const PackageName package = uninstallActionPackages.takeFirst();
        currentPackage = package;
        io->printCommentPair(QStringLiteral("Starting uninstall-actions for"), package);
        actionsStep->runUninstallActions(package);
    } else if (!installActionPackages.isEmpty()) {
        const PackageName package = installActionPackages.takeFirst();
        currentPackage = package;
        io->printCommentPair(QStringLiteral("Starting install-actions for"), package);
        actionsStep->runInstallActions(package);
    } else {
        io->printComment(QStringLiteral("Done"));
        emit finished(true);
    }
}

void ActionsOperation::onActionsRunFinished(bool allSuccess)
{
    if (allSuccess)
        io->printComment(QStringLiteral("Finished actions for ") + currentPackage);
    else
        io->printWarning(QStringLiteral("Errors while running actions for ") + currentPackage + failureCause());
    continueWithNextPackage();
}

// A name that no installed package has is a typing error more often than
// not: the user is told, where the step only reports that nothing ran.
QString ActionsOperation::failureCause() const
{
    // The registry is non-null here, since exec stops without it before any run starts.
    if (registry->findPackageIds(currentPackage, registry::PackageFilter::Installed).empty())
        return QStringLiteral(": it is not installed.");
    return {};
}

} // namespace zentor::op
