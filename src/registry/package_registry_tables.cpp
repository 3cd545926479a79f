#include "registry/package_registry.h"

// The table accessors: each hands out a repository over the registry connection.
namespace zentor::registry {

dovrel4::repo::Repository<DebugMessageActionRow> PackageRegistry::debugMessageActionsTable() const
{
    return registry::debugMessageActionsTable(connection);
}

dovrel4::repo::Repository<MacPackageActionRow> PackageRegistry::macPackageActionsTable() const
{
    return registry::macPackageActionsTable(connection);
}

dovrel4::repo::Repository<MacServiceActionRow> PackageRegistry::macServiceActionsTable() const
{
    return registry::macServiceActionsTable(connection);
}

dovrel4::repo::Repository<RunExecutableActionRow> PackageRegistry::runExecutableActionsTable() const
{
    return registry::runExecutableActionsTable(connection);
}

dovrel4::repo::Repository<SpecialDirectoryActionRow> PackageRegistry::specialDirectoryActionsTable() const
{
    return registry::specialDirectoryActionsTable(connection);
}

dovrel4::repo::Repository<WinDesktopShortcutActionRow> PackageRegistry::winDesktopShortcutActionsTable() const
{
    return registry::winDesktopShortcutActionsTable(connection);
}

dovrel4::repo::Repository<WinDriverActionRow> PackageRegistry::winDriverActionsTable() const
{
    return registry::winDriverActionsTable(connection);
}

dovrel4::repo::Repository<WinRegistryActionRow> PackageRegistry::winRegistryActionsTable() const
{
    return registry::winRegistryActionsTable(connection);
}

dovrel4::repo::Repository<WinServiceActionRow> PackageRegistry::winServiceActionsTable() const
{
    return registry::winServiceActionsTable(connection);
}

dovrel4::repo::Repository<WinSetEventActionRow> PackageRegistry::winSetEventActionsTable() const
{
    return registry::winSetEventActionsTable(connection);
}

dovrel4::repo::Repository<WinStartMenuShortcutActionRow> PackageRegistry::winStartMenuShortcutActionsTable() const
{
    return registry::winStartMenuShortcutActionsTable(connection);
}

dovrel4::repo::Repository<op::HistoryRecord> PackageRegistry::pkgOperationHistoryTable() const
{
    return registry::pkgOperationHistoryTable(connection);
}

dovrel4::repo::Repository<op::PostponedOperationRecord> PackageRegistry::postponedPkgOperationsTable() const
{
    return registry::postponedPkgOperationsTable(connection);
}

dovrel4::repo::Repository<op::PostponedInstallRecord> PackageRegistry::postponedPkgToInstallTable() const
{
    return registry::postponedPkgToInstallTable(connection);
}

dovrel4::repo::Repository<op::PostponedUninstallRecord> PackageRegistry::postponedPkgToUninstallTable() const
{
    return registry::postponedPkgToUninstallTable(connection);
}

dovrel4::repo::Repository<RepositoryPushRow> PackageRegistry::repositoryPushTable() const
{
    return registry::repositoryPushTable(connection);
}

dovrel4::repo::Repository<RepositoryPushPriorityRow> PackageRegistry::repositoryPushPriorityTable() const
{
    return registry::repositoryPushPriorityTable(connection);
}

dovrel4::repo::Repository<SettingRow> PackageRegistry::settingsTable() const
{
    return registry::settingsTable(connection);
}

dovrel4::repo::Repository<RegistryMetaRow> PackageRegistry::registryMetaTable() const
{
    return registry::registryMetaTable(connection);
}

} // namespace zentor::registry
