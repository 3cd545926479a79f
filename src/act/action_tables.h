#pragma once

#include "act/action_rows.h"
#include "registry/package_registry.h"
#include "sql/repository.h"

#include <tuple>

namespace zentor::registry {

// The handles of the eleven action tables of one registry, taken once and
// picked by row record, so that code working through a package's actions of
// every kind needs no table of its own to pair records with accessors.
class ActionTables {
public:
    explicit ActionTables(const PackageRegistry& registry);

    template <class Row>
    dovrel4::repo::Repository<Row>& of()
    {
        return std::get<dovrel4::repo::Repository<Row>>(tables);
    }

private:
    std::tuple<dovrel4::repo::Repository<MacServiceActionRow>,
               dovrel4::repo::Repository<MacPackageActionRow>,
               dovrel4::repo::Repository<WinDriverActionRow>,
               dovrel4::repo::Repository<WinRegistryActionRow>,
               dovrel4::repo::Repository<WinServiceActionRow>,
               dovrel4::repo::Repository<WinStartMenuShortcutActionRow>,
               dovrel4::repo::Repository<WinDesktopShortcutActionRow>,
               dovrel4::repo::Repository<WinSetEventActionRow>,
               dovrel4::repo::Repository<SpecialDirectoryActionRow>,
               dovrel4::repo::Repository<RunExecutableActionRow>,
               dovrel4::repo::Repository<DebugMessageActionRow>>
        tables;
};

} // namespace zentor::registry
