#include "io/input_output.h"
#include "op/pkg_logging.h"
#include "op/pkg_operation.h"
#include "op/refused_offers.h"
#include "op/refused_package_files.h"
#include "op/working_files.h"
#include "resolve/package_order.h"
#include "util/self_identity.h"

#include <QCoreApplication>
#include <QDir>

// The calculation and prepare stages: from the plan to every package
// downloaded, validated and unpacked.
namespace zentor::op {

namespace {

QStringList names(const QVector<PackageName>& list)
{
    return QStringList(list.cbegin(), list.cend());
}

// "label count names", the items of one line of the plan's log.
QString planItem(const QString& label, const QVector<PackageName>& list)
{
    return QStringLiteral("%1 %2 %3").arg(label).arg(list.size()).arg(names(list).join(QLatin1Char(' ')));
}

void logPlan(const step::CalculationResult& result)
{
    qCDebug(lcPkg) << "Calculation step finished.";
    qCDebug(lcPkg).noquote() << QStringLiteral("  I: ")
                                    + QStringList{planItem(QStringLiteral("Packages already installed:"),
                                                           result.alreadyInstalled),
                                                  planItem(QStringLiteral("Additional dependencies:"),
                                                           result.needInstallDeps),
                                                  planItem(QStringLiteral("Cannot install:"),
                                                           result.cannotWithUnknownDeps),
                                                  planItem(QStringLiteral("Unknown:"), result.unknownPackages),
                                                  planItem(QStringLiteral("Unknown dependencies"), result.unknownDeps)}
                                          .join(QStringLiteral("; "));
    qCDebug(lcPkg).noquote() << QStringLiteral("  R: ")
                                    + QStringList{planItem(QStringLiteral("Not installed:"), result.notInstalled),
                                                  planItem(QStringLiteral("Additional dependencies:"),
                                                           result.needRemoveDependent),
                                                  planItem(QStringLiteral("To remove:"), result.canRemove),
                                                  planItem(QStringLiteral("Unknown:"), result.unknownRemovals),
                                                  planItem(QStringLiteral("Unknown dependencies"), {})}
                                          .join(QStringLiteral("; "));
}

} // namespace

void PkgOperation::startCalculation()
{
    if (!installNames.isEmpty() || upgrade)
        applyRepositoryPushChanges();
    calculateStep->setPackagesToInstall(installNames);
    calculateStep->setPackagesToRemove(removeNames);
    calculateStep->setUpgrade(upgrade);
    calculateStep->calculate();
}

void PkgOperation::onCalculationDone(zentor::step::CalculationResult result)
{
    logPlan(result);
    if (dropUninstallablePushes(result)) {
        calculateStep->setPackagesToInstall(installNames);
        calculateStep->calculate();
        return;
    }
    for (const PackageName& name : std::as_const(removeNames))
        result.canInstall.removeAll(name);
    if (upgrade)
        amendUpgradeHistory(result);
    if (!checkPlan(result))
        return;

    if (upgrade && result.canInstall.contains(PackageName(util::selfPackageName())) && isRunningFromSelfPackage()) {
        startSelfUpgrade();
        return;
    }

    const int installCount = result.needInstallDeps.size() + result.canInstall.size();
    const int removeCount = result.canRemove.size() + result.needRemoveDependent.size();
    progress.setMaximum(4 * installCount + removeCount + (installCount > 0 ? 1 : 0) + (removeCount > 0 ? 1 : 0) + 1);

    for (const PackageName& name : result.needInstallDeps + result.canInstall) {
        const auto offered = result.plannedDownloads.constFind(name);
        if (offered == result.plannedDownloads.cend())
            qCCritical(lcPkg) << "Can't find installed package entry in DB" << name;
        packagesToPrepare.append(
            {name, offered == result.plannedDownloads.cend() ? std::nullopt : std::optional(*offered)});
    }
    // Dependents go before what they need: a run cut short between two
    // removals leaves nothing registered without what it depends on.
    uninstallNames = resolve::dependentsFirst(*registry, result.canRemove + result.needRemoveDependent);
    moveOn(Stage::Calculation);
}

// A pushed package that needs what no repository offers would fail every
// install and upgrade for as long as the push stays: it is left out, and the
// plan made again without it, unless the user asked for it too. Whether any
// was left out.
bool PkgOperation::dropUninstallablePushes(const step::CalculationResult& result)
{
    bool dropped = false;
    for (const PackageName& name : result.cannotWithUnknownDeps) {
        // Asked for by the user as well, it is in the names twice.
        if (!pushInstallNames.contains(name) || installNames.count(name) > 1)
            continue;
        qCWarning(lcPkg) << "Not installing" << name << ", pushed: it needs packages that no repository offers.";
        pushInstallNames.removeAll(name);
        installNames.removeAll(name);
        dropped = true;
    }
    return dropped;
}

// The plan's errors end the run, and so does a plan with nothing to do.
bool PkgOperation::checkPlan(const step::CalculationResult& result)
{
    const QVector<PackageName> unknown = result.unknownPackages + result.unknownRemovals;
    if (!unknown.isEmpty()) {
        reportError(QStringLiteral("The following packages are unknown: %1, aborting.")
                        .arg(names(unknown).join(QStringLiteral(", "))));
        tellRefusedOffers(*io, *registry, result.unknownPackages);
        finish(false);
        return false;
    }
    if (!result.cannotWithUnknownDeps.isEmpty()) {
        reportError(QStringLiteral("Some packages cannot be installed (%1), aborting.")
                        .arg(names(result.cannotWithUnknownDeps).join(QStringLiteral(", "))));
        tellRefusedOffers(*io, *registry, result.unknownDeps);
        finish(false);
        return false;
    }
    if (result.canInstall.isEmpty() && result.canRemove.isEmpty()) {
        io->printComment(QStringLiteral("Nothing to do, aborting."));
        finish(true);
        return false;
    }
    return true;
}

bool PkgOperation::isRunningFromSelfPackage() const
{
    // QDir compares canonical paths, and the program's directory is where
    // the running file really lies, links resolved.
    return QDir(QCoreApplication::applicationDirPath())
        == QDir(QDir(installDir).absoluteFilePath(util::selfPackageName()));
}

// Each package comes from the offered entry the plan was made from, not
// from a new lookup; a name the plan holds no location for fails like a
// download. With nothing to install the stage ends at once.
void PkgOperation::startPreparation()
{
    if (packagesToPrepare.isEmpty()) {
        moveOn(Stage::Preparation);
        return;
    }
    recordWorkingFiles(*registry, tempDir, preparation->workingFiles(packagesToPrepare));
    preparation->start(packagesToPrepare);
}

void PkgOperation::onCalculationError(zentor::step::CalculateStep::Error error)
{
    qCDebug(lcPkg) << "Calculation error:" << error;
    reportError(QStringLiteral("Failed on calculation. Error: %1").arg(step::errorText(error)));
    finish(false);
}

// A plan that takes the same file again says so (calculate).
void PkgOperation::onPackageFileRefused(zentor::PackageName name, QString reason)
{
    for (const PackagePreparation::Request& request : std::as_const(packagesToPrepare)) {
        if (request.name == name && request.offered)
            rememberRefusedFile(*registry, name, *request.offered, reason);
    }
}

void PkgOperation::onPrepared(bool ok)
{
    if (!ok) {
        qCDebug(lcPkg) << "Skipping to cleanup stage.";
        leaveTheWayForward();
        return;
    }
    preparedPackages = preparation->preparedPackages();
    moveOn(Stage::Preparation);
}

} // namespace zentor::op
