#include "resolve/calculate_step.h"

#include "registry/package_registry.h"
#include "resolve/calculation_logging.h"
#include "resolve/registry_package_info.h"
#include "resolve/removal_calculator.h"
#include "resolve/upgrade_calculator.h"

#include <QMetaEnum>

Q_LOGGING_CATEGORY(lcCalc, "zentor.step.calc", QtInfoMsg)

namespace zentor::step {

namespace hlp {
namespace {

// Answers the calculations from one snapshot of the registry, taken when the
// calculation starts; lives for one calculation.
class RepositoryRequestHandler : public calc_impl::RequestHandler {
public:
    explicit RepositoryRequestHandler(const registry::PackageSnapshot& packages) : packages(packages) {}

    calc_impl::PackageInfoResult getPackageInfo(const PackageName& name) override
    {
        return queryRegistryPackageInfo(packages, name);
    }

private:
    const registry::PackageSnapshot& packages;
};

// Everything a calculation may ask about, read at once.
registry::PackageSnapshot calculationSnapshot(const registry::PackageRegistry& registry)
{
    return registry.snapshot(registry::PackageFilter::Any, {.installations = true, .offers = true});
}

} // namespace
} // namespace hlp

CalculateStep::CalculateStep(registry::PackageRegistry* registry) : registry(registry)
{
    qRegisterMetaType<InstallCalculation>("zentor::step::InstallCalculation");
    qRegisterMetaType<CalculationResult>("zentor::step::CalculationResult");
    qRegisterMetaType<Error>("zentor::step::CalculateStep::Error");
}

void CalculateStep::checkNotWorking() const
{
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
    qCDebug(lcCalc) << "Abort is not supported.";
}

bool CalculateStep::isWorking() const
{
    return working;
}

void CalculateStep::calculate()
{
    checkNotWorking();
    working = true;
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
    const registry::PackageSnapshot packages = hlp::calculationSnapshot(*registry);
    hlp::RepositoryRequestHandler handler(packages);
    if (!packagesToInstall.isEmpty()) {
        const auto install = calc_impl::InstallCalculator(&handler).calculate(packagesToInstall);
        if (!install)
            return std::unexpected(install.error());
        static_cast<InstallCalculation&>(plan) = *install;
    }
    if (!packagesToRemove.isEmpty()) {
        const auto removal = calc_impl::RemovalCalculator(&handler).calculate(packagesToRemove);
        if (!removal)
            return std::unexpected(removal.error());
        static_cast<RemovalCalculation&>(plan) = *removal;
    }
    return plan;
}

std::expected<CalculationResult, CalculateStep::Error> CalculateStep::calculateUpgrade() const
{
    const registry::PackageSnapshot packages = hlp::calculationSnapshot(*registry);
    calc_impl::NameSet names;
    for (const PackageName& name : calc_impl::installedPackageNames(packages))
        names.insert(name);
    for (const PackageName& name : packagesToInstall)
        names.insert(name);
    for (const PackageName& name : packagesToRemove)
        names.remove(name);

    hlp::RepositoryRequestHandler handler(packages);
    const auto upgrade = calc_impl::findUpgrades(handler, calc_impl::toList(names));
    if (!upgrade)
        return std::unexpected(upgrade.error());
    return calc_impl::upgradePlan(packages, *upgrade, packagesToRemove);
}

QString errorKeyName(CalculateStep::Error code)
{
    return QString::fromLatin1(QMetaEnum::fromType<CalculateStep::Error>().valueToKey(static_cast<int>(code)));
}

} // namespace zentor::step
