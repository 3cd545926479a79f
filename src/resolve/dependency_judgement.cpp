/*
 * Judges dependencies as a calculation does. Only the Any operator is plannable, and a plannable
 * dependency is met when the run installs its package or the registry holds that package as
 * installed.
 */
#include "resolve/dependency_judgement.h"

#include "registry/package_registry.h"

namespace zentor::resolve {

bool isPlannable(const types::PackageDependency& dependency)
{
    return dependency.op == types::DependencyOperator::Any;
}

QVector<types::PackageDependency> unmetDependencies(const QVector<types::PackageDependency>& dependencies,
                                                    const QSet<PackageName>& runInstalls,
                                                    const registry::PackageRegistry& registry)
{
    QVector<types::PackageDependency> unmet;
    for (const types::PackageDependency& dependency : dependencies) {
        // A constrained dependency counts as unmet even if a matching package is installed, and
        // the registry is asked only when runInstalls lacks the name.
        const bool met = isPlannable(dependency) &&
                         (runInstalls.contains(PackageName(dependency.name)) ||
                          !registry.findPackageIds(dependency.name, registry::PackageFilter::Installed).empty());
        if (!met)
            unmet.push_back(dependency);
    }
    return unmet;
}

} // namespace zentor::resolve
