/*
 * Runs a dependency calculation over the package registry and hands its result back through queued
 * calls. Setters fill in the request while the step is idle. calculate takes either the upgrade
 * path or the install-and-removal path; both read the registry through a RegistryRequestHandler,
 * and both then attach the offered download entry of each package to be installed. The working
 * flag is set in calculate and cleared only when the queued result slot runs, so until then
 * setters and a second calculate are fatal.
 */
#include "resolve/calculate_step.h"

#include "registry/package_registry.h"
#include "resolve/calculation_logging.h"
#include "resolve/registry_package_info.h"
#include "resolve/removal_calculator.h"
#include "resolve/upgrade_calculator.h"

#include <QMetaEnum>

Q_LOGGING_CATEGORY(lcCalc, "zentor.step.calc", QtInfoMsg)

namespace zentor::step {

namespace {

// Of each package of the plan that is to be installed, the offered entry the
// calculation read for it, kept by the handler.
QHash<PackageName, PlannedDownload> plannedDownloads(calc_impl::RequestHandler& handler, const CalculationResult& plan)
{
    QHash<PackageName, PlannedDownload> downloads;
    // A name in both lists is looked up twice, and the later insert overwrites the earlier one.
    for (const PackageName& name : plan.canInstall + plan.needInstallDeps) {
        const calc_impl::PackageInfoResult info = handler.getPackageInfo(name);
        // Packages the handler cannot describe, or that no repository offers, get no entry instead
        // of failing the plan.
        if (!info || !info->repository)
            continue;
        const calc_impl::RepositoryPart& offered = *info->repository;
        // The part keeps an unknown size as -1.
        const std::optional<quint64> size =
            offered.downloadSize < 0 ? std::nullopt : std::optional(quint64(offered.downloadSize));
        // A size of -1 becomes no size; a size of 2048 stays 2048.
        downloads.insert(name, {.url = offered.url,
                                .version = offered.version,
                                .architecture = offered.architecture,
                                .downloadSize = size});
    }
    return downloads;
}

} // namespace

CalculateStep::CalculateStep(registry::PackageRegistry* registry) : registry(registry)
{
    // Registered under these names so that queued connections can carry the argument types of the
    // signals.
    qRegisterMetaType<InstallCalculation>("zentor::step::InstallCalculation");
    qRegisterMetaType<CalculationResult>("zentor::step::CalculationResult");
    qRegisterMetaType<Error>("zentor::step::CalculateStep::Error");
}

void CalculateStep::checkNotWorking() const
{
    // qFatal ends the process; it does not return an error.
    if (working)
        qFatal("Already working.");
}

void CalculateStep::setPackagesToInstall(const PackageNames& names)
{
    checkNotWorking();
    packagesToInstall = names;
}

void CalculateStep::setPackagesToRemove(const PackageNames& names)
{
    checkNotWorking();
    packagesToRemove = names;
}

void CalculateStep::setUpgrade(bool upgrade)
{
    checkNotWorking();
    this->upgrade = upgrade;
}

void CalculateStep::abort()
{
    // Only logs; working and any pending delivery stay as they are.
    qCDebug(lcCalc) << "Abort is not supported.";
}

bool CalculateStep::isWorking() const
{
    return working;
}

void CalculateStep::calculate()
{
    checkNotWorking();
    // Cleared only in onCalculated or onError, so the step counts as working until the queued
    // outcome is delivered.
    working = true;
    // Both paths run to the end here. The outcome is then captured by value in a queued lambda,
    // because result no longer exists once calculate returns.
    const std::expected<CalculationResult, Error> result =
        upgrade ? calculateUpgrade() : calculateInstallAndRemoval();
    // Delivered from the event loop, so that an operation may connect before
    // or after calling calculate.
    if (result)
        QMetaObject::invokeMethod(this, [this, plan = *result] { onCalculated(plan); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(this, [this, code = result.error()] { onError(code); }, Qt::QueuedConnection);
}

void CalculateStep::onCalculated(CalculationResult result)
{
    working = false;
    emit calculated(result);
}

void CalculateStep::onError(Error code)
{
    working = false;
    emit error(code);
}

std::expected<CalculationResult, CalculateStep::Error> CalculateStep::calculateInstallAndRemoval() const
{
    CalculationResult plan;
    hlp::RegistryRequestHandler handler(*registry);
    // An empty request leaves that half of the plan at its defaults.
    if (!packagesToInstall.isEmpty()) {
        const auto install = calc_impl::InstallCalculator(&handler).calculate(packagesToInstall);
        if (!install)
            return std::unexpected(install.error());
        // Assigns only the InstallCalculation base; the removal part and plannedDownloads stay
        // untouched.
        static_cast<InstallCalculation&>(plan) = *install;
    }
    if (!packagesToRemove.isEmpty()) {
        const auto removal = calc_impl::RemovalCalculator(&handler).calculate(packagesToRemove);
        if (!removal)
            return std::unexpected(removal.error());
        static_cast<RemovalCalculation&>(plan) = *removal;
    }
    // Done last so that it sees the finished install lists.
    plan.plannedDownloads = plannedDownloads(handler, plan);
    return plan;
}

std::expected<CalculationResult, CalculateStep::Error> CalculateStep::calculateUpgrade() const
{
    const auto installed = calc_impl::installedPackageNames(*registry);
    if (!installed)
        return std::unexpected(installed.error());
    // Installed names plus requested installs, minus requested removals, with duplicates
    // collapsed; for example, installed {a, b}, install {c} and remove {b} give {a, c}.
    calc_impl::NameSet names;
    for (const PackageName& name : *installed)
        names.insert(name);
    for (const PackageName& name : packagesToInstall)
        names.insert(name);
    for (const PackageName& name : packagesToRemove)
        names.remove(name);

    hlp::RegistryRequestHandler handler(*registry);
    // toList has no defined order, so the order in which names reach findUpgrades is not fixed.
    const auto upgrade = calc_impl::findUpgrades(handler, calc_impl::toList(names));
    if (!upgrade)
        return std::unexpected(upgrade.error());
    // The requested removals go to upgradePlan as well, even though they were taken out of names.
    CalculationResult plan = calc_impl::upgradePlan(handler, *upgrade, packagesToRemove);
    plan.plannedDownloads = plannedDownloads(handler, plan);
    return plan;
}

QString errorKeyName(CalculateStep::Error code)
{
    // valueToKey gives null for a value outside the enum, which yields a null text.
    return QString::fromLatin1(QMetaEnum::fromType<CalculateStep::Error>().valueToKey(static_cast<int>(code)));
}

QString errorText(CalculateStep::Error code)
{
    // The registry's flaws are several, each logged with what it met.
    if (code != CalculateStep::Error::UnsupportedFeatures)
        return errorKeyName(code);
    // Only UnsupportedFeatures gets the explanation appended after its key name.
    return errorKeyName(code) +
           QStringLiteral(": an offered package that the plan needs depends on a range of versions of another (as "
                          "\"lib >= 2.0\"), which cannot be installed.");
}

} // namespace zentor::step
