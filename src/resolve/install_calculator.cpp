/*
 * Plans an install in three passes that must run in this order. First, a walk from the requested
 * names records which names are installed, which are unknown and the direct dependency edges. Then
 * each requested name is sorted by its own closure over those edges. Last, the sizes of the names
 * the plan keeps are read again and summed. The sets, the graph and the size totals are all
 * members: classify only reads them, and sumSizes adds into the totals before copying them into
 * the plan.
 */
#include "resolve/install_calculator.h"

#include "resolve/calculation_logging.h"

namespace zentor::step::calc_impl {

std::expected<InstallCalculation, CalculateStep::Error>
InstallCalculator::calculate(const QVector<PackageName>& names)
{
    // A failed walk returns before classify, so no plan is built from half-collected sets.
    if (const std::optional<CalculateStep::Error> failure = collectDependencies(names))
        return std::unexpected(*failure);
    InstallCalculation plan = classify(names);
    sumSizes(plan);
    return plan;
}

std::optional<CalculateStep::Error> InstallCalculator::collectDependencies(const QVector<PackageName>& names)
{
    // Example: with A and B requested and A depending on B, the edge from A to B is dropped, so B
    // is sorted only as a request of its own and never also as a dependency of A.
    const NameSet requested(names.cbegin(), names.cend());
    return walkNames(*handler, names, [&](const PackageName& name, const PackageRequestInfo& info) {
        // An installed package brings the dependencies of the installed
        // version, not those of a newer offered one.
        QVector<PackageName> dependencies;
        if (info.installed) {
            installedNames.insert(name);
            dependencies = info.installed->dependencies;
        } else if (info.repository) {
            dependencies = info.repository->dependencies;
        } else {
            // A name with neither part brings no dependencies.
            unknownNames.insert(name);
        }
        for (const PackageName& dependency : dependencies) {
            if (!requested.contains(dependency))
                dependencyMap[name].insert(dependency);
        }
        return dependencies;
    });
}

NameSet InstallCalculator::dependencyClosure(const PackageName& name) const
{
    return reachableNames(dependencyMap, name);
}

InstallCalculation InstallCalculator::classify(const QVector<PackageName>& names) const
{
    NameSet alreadyInstalled, alreadyInstalledDeps, cannotWithUnknownDeps, needInstallDeps,
        canInstall, unknownDeps, unknownPackages;
    for (const PackageName& name : names) {
        const NameSet closure = dependencyClosure(name);
        if (installedNames.contains(name)) {
            alreadyInstalled.insert(name);
            // An installed request's whole closure goes to the installed dependencies, without
            // sorting each dependency as the branch below does.
            alreadyInstalledDeps.unite(closure);
            continue;
        }
        if (unknownNames.contains(name)) {
            unknownPackages.insert(name);
            continue;
        }
        bool hasUnknownDependency = false;
        for (const PackageName& dependency : closure) {
            if (installedNames.contains(dependency)) {
                alreadyInstalledDeps.insert(dependency);
            } else if (unknownNames.contains(dependency)) {
                unknownDeps.insert(dependency);
                hasUnknownDependency = true;
            } else {
                // A dependency that needs installing is listed even when its requester ends up in
                // cannotWithUnknownDeps.
                needInstallDeps.insert(dependency);
            }
        }
        (hasUnknownDependency ? cannotWithUnknownDeps : canInstall).insert(name);
    }
    // The braces fill InstallCalculation's members by position, so this order must follow its
    // declaration.
    return InstallCalculation{toList(alreadyInstalled), toList(alreadyInstalledDeps),
                              toList(cannotWithUnknownDeps), toList(needInstallDeps),
                              toList(canInstall), toList(unknownDeps), toList(unknownPackages)};
}

void InstallCalculator::sumSizes(InstallCalculation& plan)
{
    NameSet counted;
    // Unknown names and names blocked by unknown dependencies are left out. The set counts a name
    // that sits in two lists, such as a request that is also another request's dependency, only
    // once.
    for (const PackageNames* list : {&plan.alreadyInstalled, &plan.alreadyInstalledDeps,
                                     &plan.canInstall, &plan.needInstallDeps})
        counted.unite(NameSet(list->cbegin(), list->cend()));

    for (const PackageName& name : counted) {
        const PackageInfoResult info = handler->getPackageInfo(name);
        if (!info) {
            qCWarning(lcCalc) << "Failed to get package info:" << name;
            break;
        }
        // An installed name adds only its installed size, never a download. Sizes at or below
        // zero, including the -1 of an unknown size, add nothing.
        if (info->installed) {
            if (info->installed->installedSize > 0)
                installedSize += info->installed->installedSize;
        } else if (info->repository) {
            if (info->repository->downloadSize > 0)
                downloadSize += info->repository->downloadSize;
            if (info->repository->installSize > 0)
                installSize += info->repository->installSize;
        } else {
            qCWarning(lcCalc) << "Failed to get package repository/install info:" << name;
            break;
        }
    }
    plan.downloadSize = downloadSize;
    plan.installSize = installSize;
    plan.installedSize = installedSize;
}

} // namespace zentor::step::calc_impl
