/*
 * Orders removals so that each package comes after the listed packages that depend on it. For
 * every listed name it counts the listed dependents not yet placed, then repeatedly takes the
 * first name whose count is zero. Edges come only from installed records of listed names and lead
 * only to other listed names. A name that is not installed therefore needs nothing, though
 * installed listed packages may still depend on it.
 */
#include "resolve/removal_order.h"

#include "registry/package_registry.h"

#include <QHash>
#include <QSet>

namespace zentor::resolve {

QVector<PackageName> dependentsFirst(const registry::PackageRegistry& registry, const QVector<PackageName>& names)
{
    // Only dependencies on names in the list matter, since the others are not removed in this run.
    const QSet<QString> listed(names.cbegin(), names.cend());
    const registry::PackageSnapshot installed =
        registry.snapshotNamed(QStringList(names.cbegin(), names.cend()), registry::PackageFilter::Installed, {});
    // For each listed package, how many listed packages still to come depend on it.
    QHash<QString, int> dependents;
    // Each listed name's distinct listed dependencies, merged over every installed record of that
    // name; the reverse of the counts above.
    QHash<QString, QStringList> dependencies;
    for (const PackageName& name : names) {
        for (const int id : installed.findPackageIds(name, registry::PackageFilter::Installed)) {
            const types::PackageProperties* package = installed.properties(id);
            if (!package)
                continue;
            for (const types::PackageDependency& dependency : package->dependencies) {
                // A self-dependency would hold the name back until the cycle fallback, and a
                // repeat from another record of the same name adds no edge.
                if (!listed.contains(dependency.name) || dependency.name == name ||
                    dependencies[name].contains(dependency.name))
                    continue;
                dependencies[name].append(dependency.name);
                ++dependents[dependency.name];
            }
        }
    }
    QVector<PackageName> ordered;
    QVector<PackageName> left = names;
    while (!left.isEmpty()) {
        qsizetype next = 0;
        // Scan for the first remaining name that no remaining listed package depends on. For names
        // [lib, app] where app needs lib, lib counts 1, so app is taken first, lib drops to 0, and
        // the result is [app, lib].
        while (next < left.size() && dependents.value(left[next]) > 0)
            ++next;
        // Every remaining name is still needed by another, which only a cycle allows, so the first
        // is taken to break it.
        if (next == left.size())
            next = 0;
        const PackageName name = left.takeAt(next);
        ordered.append(name);
        // Placing the name releases each listed package it depends on.
        for (const QString& dependency : dependencies.value(name))
            --dependents[dependency];
    }
    return ordered;
}

} // namespace zentor::resolve
