#include "resolve/upgrade_calculator.h"

#include "registry/package_registry.h"
#include "registry/package_snapshot.h"
#include "resolve/calculation_logging.h"
#include "resolve/registry_package_info.h"
#include "version/version.h"

#include <functional>

namespace zentor::step::calc_impl {

namespace {

// Offered versions come from repository metadata and need not be semantic
// versions; such a text makes the package "not newer" instead of ending the
// calculation.
std::optional<version::Version> semanticVersion(const PackageName& name, const QString& text)
{
    try {
        return version::Version(text.toStdString());
    } catch (const version::Parse_error& error) {
        qCWarning(lcCalc) << "Version" << text << "of" << name << "is not a semantic version:" << error.what();
        return std::nullopt;
    }
}

bool hasNewerVersion(const PackageName& name, const InstalledPart& installed, const RepositoryPart& offered)
{
    const std::optional<version::Version> installedVersion = semanticVersion(name, installed.version);
    const std::optional<version::Version> offeredVersion = semanticVersion(name, offered.version);
    return installedVersion && offeredVersion && *installedVersion < *offeredVersion;
}

// The walk of findUpgrades. A visited name is settled as upgraded, new, up
// to date or impossible and stays settled, so the walk's rule of asking each
// name once is the rule of skipping settled names; nothing reads the up-to-date
// ones, so they are not kept.
class UpgradeWalk {
public:
    explicit UpgradeWalk(const QVector<PackageName>& names) : requested(names.cbegin(), names.cend()) {}

    std::expected<UpgradeCalculation, CalculateStep::Error> run(RequestHandler& handler,
                                                                const QVector<PackageName>& names)
    {
        const std::optional<CalculateStep::Error> failure =
            walkNames(handler, names, [this](const PackageName& name, const PackageRequestInfo& info) {
                return info.repository ? visitOffered(name, info) : visitNotOffered(name);
            });
        if (failure)
            return std::unexpected(*failure);
        return UpgradeCalculation{toList(upgraded), toList(upgraded) + toList(added), toList(impossible),
                                  toList(unknownDependencies)};
    }

private:
    QVector<PackageName> visitOffered(const PackageName& name, const PackageRequestInfo& info)
    {
        const RepositoryPart& offered = *info.repository;
        for (const PackageName& dependency : offered.dependencies)
            dependentsOf[dependency].insert(name);
        if (info.installed) {
            if (!hasNewerVersion(name, *info.installed, offered)) {
                qCDebug(lcCalc) << "There are no newer versions of" << name;
                return {};
            }
            qCDebug(lcCalc) << "There is a newer version of" << name;
            upgraded.insert(name);
        } else {
            added.insert(name);
        }
        return offered.dependencies;
    }

    QVector<PackageName> visitNotOffered(const PackageName& name)
    {
        qCDebug(lcCalc) << "Package" << name << "is not known to repository.";
        impossible.insert(name);
        if (!requested.contains(name))
            unknownDependencies.insert(name);
        const NameSet needing = reachableNames(dependentsOf, name);
        impossible.unite(needing);
        upgraded.subtract(needing);
        added.subtract(needing);
        return {};
    }

    const NameSet requested;
    NameSet upgraded, added, impossible, unknownDependencies;
    // From a name to the offered packages seen so far that depend on it.
    NameGraph dependentsOf;
};

// Sums one size over the names; a lookup that fails, or a name without the
// part that carries the size, stops the sum there. An unknown size (-1) adds
// nothing, as in the install calculation.
qint64 sumSizes(RequestHandler& handler, const QVector<PackageName>& names,
                const std::function<std::optional<qint64>(const PackageRequestInfo&)>& sizeOf)
{
    qint64 sum = 0;
    for (const PackageName& name : names) {
        const PackageInfoResult info = handler.getPackageInfo(name);
        if (!info) {
            qCWarning(lcCalc) << "Failed to get package info:" << name;
            break;
        }
        const std::optional<qint64> size = sizeOf(*info);
        if (!size) {
            qCWarning(lcCalc) << "Failed to get package repository/install info:" << name;
            break;
        }
        if (*size > 0)
            sum += *size;
    }
    return sum;
}

std::optional<qint64> offeredDownloadSize(const PackageRequestInfo& info)
{
    return info.repository ? std::optional(info.repository->downloadSize) : std::nullopt;
}

std::optional<qint64> offeredInstallSize(const PackageRequestInfo& info)
{
    return info.repository ? std::optional(info.repository->installSize) : std::nullopt;
}

std::optional<qint64> installedSize(const PackageRequestInfo& info)
{
    return info.installed ? std::optional(info.installed->installedSize) : std::nullopt;
}

} // namespace

std::expected<UpgradeCalculation, CalculateStep::Error> findUpgrades(RequestHandler& handler,
                                                                     const QVector<PackageName>& names)
{
    qCDebug(lcCalc) << "Calculating update info for" << names;
    return UpgradeWalk(names).run(handler, names);
}

std::expected<QVector<PackageName>, CalculateStep::Error> installedPackageNames(
    const registry::PackageRegistry& registry)
{
    const registry::PackageSnapshot packages = registry.snapshotOfInstalled({.installations = true});
    // A read that stopped part way would leave packages out of the upgrade.
    if (hlp::readFailed(packages))
        return std::unexpected(CalculateStep::Error::CurruptedDatabase);
    QVector<PackageName> names;
    for (const int id : packages.packageIds(registry::PackageFilter::Any)) {
        if (const std::optional<registry::InstalledPackage> package = packages.loadInstalledPackage(id))
            names.push_back(PackageName(package->properties.name));
    }
    return names;
}

CalculationResult upgradePlan(RequestHandler& handler, const UpgradeCalculation& upgrade,
                              const QVector<PackageName>& requestedRemovals)
{
    CalculationResult plan;
    plan.canInstall = upgrade.toInstall;
    plan.cannotWithUnknownDeps = upgrade.cannotInstall;
    plan.unknownDeps = upgrade.unknownDeps;
    plan.canRemove = upgrade.toRemove;
    for (const PackageName& name : requestedRemovals) {
        if (!plan.canRemove.contains(name))
            plan.canRemove.push_back(name);
    }
    plan.downloadSize = sumSizes(handler, upgrade.toInstall, offeredDownloadSize);
    plan.installSize = sumSizes(handler, upgrade.toInstall, offeredInstallSize)
        - sumSizes(handler, upgrade.toRemove, installedSize);
    return plan;
}

} // namespace zentor::step::calc_impl
