/*
 * Orders names for install or removal in two steps. listedDependencies picks one record per name
 * and keeps only its edges to other names of the list. ordered then repeatedly takes the earliest
 * name left that waits for nothing. Each name has a count of what must still go before it, lowered
 * as each name is taken; when every name left still waits, the first one left goes, which breaks a
 * cycle.
 */
#include "resolve/package_order.h"

#include "registry/package_registry.h"
#include "verify/name_patterns.h"

#include <QHash>
#include <QSet>

namespace zentor::resolve {

namespace {

// For each package of the list, the other packages of the list it depends on.
using ListedDependencies = QHash<QString, QStringList>;

ListedDependencies listedDependencies(const registry::PackageSnapshot& packages, registry::PackageFilter filter,
                                      const QVector<PackageName>& names)
{
    const QSet<QString> listed(names.cbegin(), names.cend());
    ListedDependencies dependencies;
    for (const PackageName& name : names) {
        const std::vector<int> ids = packages.findPackageIds(name, filter);
        // Of several offered versions, the newest that the package check
        // takes is the one installed (installRecords chooses so).
        std::optional<int> chosen;
        for (const int id : ids) {
            const types::PackageProperties* package = packages.properties(id);
            // Installed records compete without the version check; offers compete only when the
            // check takes their version, as installRecords ranks them.
            if (package && (filter == registry::PackageFilter::Installed || pkgverify::isValidVersion(package->version))
                && (!chosen || registry::isNewerVersion(package->version, packages.properties(*chosen)->version)))
                chosen = id;
        }
        // A name without a chosen record gets no edges of its own.
        if (!chosen)
            continue;
        for (const types::PackageDependency& dependency : packages.properties(*chosen)->dependencies) {
            // A self-edge would make the name wait for itself, and a repeated edge would count
            // twice in waitingFor.
            if (listed.contains(dependency.name) && dependency.name != name &&
                !dependencies[name].contains(dependency.name))
                dependencies[name].append(dependency.name);
        }
    }
    return dependencies;
}

// Each package goes once nothing that must precede it is left: with
// dependentsFirst, no package of the list that depends on it; otherwise,
// none of its dependencies of the list.
QVector<PackageName> ordered(const QVector<PackageName>& names, const ListedDependencies& dependencies,
                             bool dependentsFirst)
{
    QHash<QString, int> waitingFor;
    for (auto package = dependencies.cbegin(); package != dependencies.cend(); ++package) {
        // Example: for [A, B] with A depending on B, installing counts A as waiting for 1 and B
        // for 0; removing counts B as waiting for 1, for A.
        if (!dependentsFirst)
            waitingFor[package.key()] += int(package.value().size());
        for (const QString& dependency : package.value()) {
            if (dependentsFirst)
                ++waitingFor[dependency];
        }
    }
    QHash<QString, QStringList> dependents;
    for (auto package = dependencies.cbegin(); package != dependencies.cend(); ++package) {
        for (const QString& dependency : package.value())
            dependents[dependency].append(package.key());
    }
    QVector<PackageName> order;
    QVector<PackageName> left = names;
    while (!left.isEmpty()) {
        qsizetype next = 0;
        // Scanning from the front keeps the given order among names that are free. In the install
        // example, B goes first and lowers A to 0, giving [B, A].
        while (next < left.size() && waitingFor.value(left[next]) > 0)
            ++next;
        if (next == left.size())
            next = 0;
        const PackageName name = left.takeAt(next);
        order.append(name);
        // Taking a package for removal frees its dependencies; taking one for install frees its
        // dependents.
        for (const QString& released : dependentsFirst ? dependencies.value(name) : dependents.value(name))
            --waitingFor[released];
    }
    return order;
}

} // namespace

QVector<PackageName> dependentsFirst(const registry::PackageRegistry& registry, const QVector<PackageName>& names)
{
    const registry::PackageSnapshot installed =
        registry.snapshotNamed(QStringList(names.cbegin(), names.cend()), registry::PackageFilter::Installed, {});
    return ordered(names, listedDependencies(installed, registry::PackageFilter::Installed, names), true);
}

QVector<PackageName> dependenciesFirst(const registry::PackageRegistry& registry, const QVector<PackageName>& names)
{
    const registry::PackageSnapshot offered =
        registry.snapshotNamed(QStringList(names.cbegin(), names.cend()), registry::PackageFilter::Repository, {});
    return ordered(names, listedDependencies(offered, registry::PackageFilter::Repository, names), false);
}

} // namespace zentor::resolve
