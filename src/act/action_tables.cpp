/*
 * Builds the tuple of the eleven action-table handles from one registry; the arguments must follow
 * the order of ForEachActionRow's types.
 */
#include "act/action_tables.h"

namespace zentor::registry {

ActionTables::ActionTables(const PackageRegistry& registry)
    : tables(registry.macServiceActionsTable(),
             registry.macPackageActionsTable(),
             registry.winDriverActionsTable(),
             registry.winRegistryActionsTable(),
             registry.winServiceActionsTable(),
             registry.winStartMenuShortcutActionsTable(),
             registry.winDesktopShortcutActionsTable(),
             registry.winSetEventActionsTable(),
             registry.specialDirectoryActionsTable(),
             registry.runExecutableActionsTable(),
             registry.debugMessageActionsTable())
{
}

} // namespace zentor::registry
