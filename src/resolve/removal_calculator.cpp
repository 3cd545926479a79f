/*
 * Plans a removal. A walk from the requested names records which are installed, which are unknown
 * and, for installed names, the packages that depend on them. Each installed request then takes
 * along every name reachable through those dependent edges. The remaining requests are sorted as
 * not installed or unknown.
 */
#include "resolve/removal_calculator.h"

namespace zentor::step::calc_impl {

std::expected<RemovalCalculation, CalculateStep::Error>
RemovalCalculator::calculate(const QVector<PackageName>& names)
{
    if (const std::optional<CalculateStep::Error> failure = collectDependents(names))
        return std::unexpected(*failure);

    const NameGraph edges = installedDependentEdges();
    NameSet notInstalled, needRemoveDependent, canRemove, unknownRemovals;
    for (const PackageName& name : names) {
        if (unknownNames.contains(name)) {
            unknownRemovals.insert(name);
        } else if (!installedNames.contains(name)) {
            notInstalled.insert(name);
        } else {
            canRemove.insert(name);
            needRemoveDependent.unite(reachableNames(edges, name));
        }
    }
    // Example: removing A and B, where B depends on A, reaches B from A; subtracting leaves B only
    // under canRemove.
    needRemoveDependent.subtract(canRemove);
    return RemovalCalculation{toList(notInstalled), toList(needRemoveDependent), toList(canRemove),
                              toList(unknownRemovals)};
}

std::optional<CalculateStep::Error> RemovalCalculator::collectDependents(const QVector<PackageName>& names)
{
    return walkNames(*handler, names, [&](const PackageName& name, const PackageRequestInfo& info) -> DependentsResult {
        if (info.installed) {
            installedNames.insert(name);
            DependentsResult dependents = handler->getDependents(name);
            if (dependents) {
                for (const PackageName& dependent : *dependents)
                    dependentsMap[name].insert(dependent);
            }
            // A failed getDependents answer is handed back to walkNames unchanged.
            return dependents;
        }
        // A name that is only offered is neither installed nor unknown, so it is listed as not
        // installed.
        if (!info.repository)
            unknownNames.insert(name);
        // Only offered: nothing installed can depend on it through this name.
        return QVector<PackageName>{};
    });
}

NameGraph RemovalCalculator::installedDependentEdges() const
{
    NameGraph installedEdges;
    for (auto entry = dependentsMap.cbegin(); entry != dependentsMap.cend(); ++entry) {
        NameSet installedDependents = entry.value();
        // A dependent counts only when the walk itself found it installed.
        installedDependents.intersect(installedNames);
        installedEdges.insert(entry.key(), installedDependents);
    }
    return installedEdges;
}

} // namespace zentor::step::calc_impl
