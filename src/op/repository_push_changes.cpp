#include "op/repository_push_changes.h"

#include "op/pkg_logging.h"
#include "registry/package_registry.h"

#include <QSet>

namespace zentor::op {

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
    for (const QString& name : pushed - installedThroughPush)
        changes.toInstall.append(PackageName(name));
    for (const QString& name : installedThroughPush - pushed)
        changes.toRemove.append(PackageName(name));
    return changes;
}

} // namespace zentor::op
