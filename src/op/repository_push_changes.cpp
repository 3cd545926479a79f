#include "op/repository_push_changes.h"

#include "op/pkg_logging.h"
#include "registry/package_registry.h"

#include <QSet>

#include <algorithm>

namespace zentor::op {

namespace {

// Whether an installed package outside the leaving ones depends on the
// named one: removing it would take that package, which may be the user's
// own choice, away with it.
bool isNeededByOthers(const registry::PackageRegistry& registry, const QString& name, const QSet<QString>& leaving)
{
    const std::expected<std::vector<int>, registry::err::Error> dependents = registry.findDependentPackageIds(name);
    if (!dependents)
        return true;
    for (const int id : *dependents) {
        const std::optional<types::PackageProperties> dependent = registry.loadPackage(id);
        if (!dependent)
            return true;
        if (leaving.contains(dependent->name))
            continue;
        const std::vector<int> installed = registry.findPackageIds(dependent->name, registry::PackageFilter::Installed);
        if (std::find(installed.cbegin(), installed.cend(), id) != installed.cend())
            return true;
    }
    return false;
}

} // namespace

std::optional<RepositoryPushChanges> collectRepositoryPushChanges(const registry::PackageRegistry& registry)
{
    QSet<QString> installedThroughPush;
    for (const int id : registry.findInstalledPackageIdsByReason(types::InstallEventSource::RepositoryPush)) {
        const std::optional<types::PackageProperties> properties = registry.loadPackage(id);
        if (!properties) {
            qCWarning(lcPkg) << "Failed to load the package installed through a push, id:" << id;
            return std::nullopt;
        }
        installedThroughPush.insert(properties->name);
    }

    const auto pushRows = registry.repositoryPushTable().selectChecked(dovrel4::repo::GenericSpecification{});
    if (!pushRows) {
        qCWarning(lcPkg) << "Failed to read the repository push:" << pushRows.error().text();
        return std::nullopt;
    }
    QSet<QString> pushed;
    for (const registry::RepositoryPushRow& row : *pushRows)
        pushed.insert(row.package_name);

    RepositoryPushChanges changes;
    // A pushed package that no repository offers waits until one does: as a
    // name to install it would fail every run, for as long as the push stays.
    for (const QString& name : pushed - installedThroughPush) {
        if (registry.findPackageIds(name, registry::PackageFilter::Repository).empty())
            qCInfo(lcPkg) << "Not installing" << name << ", pushed: no repository offers it.";
        else
            changes.toInstall.append(PackageName(name));
    }
    // A package no longer pushed stays while an installed package that stays
    // needs it; one kept that way keeps what it needs in turn, or the removal
    // of that would take it, and whatever needs it, along.
    QSet<QString> leaving = installedThroughPush - pushed;
    for (bool keptAny = true; keptAny;) {
        keptAny = false;
        for (const QString& name : QSet<QString>(leaving)) {
            if (isNeededByOthers(registry, name, leaving)) {
                qCInfo(lcPkg) << "Keeping" << name << ", no longer pushed: an installed package needs it.";
                changes.keptForOthers.append(PackageName(name));
                leaving.remove(name);
                keptAny = true;
            }
        }
    }
    for (const QString& name : std::as_const(leaving))
        changes.toRemove.append(PackageName(name));
    return changes;
}

} // namespace zentor::op
