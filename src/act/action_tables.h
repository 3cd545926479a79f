#pragma once

#include "act/action_rows.h"
#include "registry/package_registry.h"
#include "sql/repository.h"

#include <tuple>

namespace zentor::registry {

// One Kind<Row> for each action row record, in the alternative order of the
// action variant.
template <template <class> class Kind>
using ForEachActionRow = std::tuple<Kind<MacServiceActionRow>,
                                    Kind<MacPackageActionRow>,
                                    Kind<WinDriverActionRow>,
                                    Kind<WinRegistryActionRow>,
                                    Kind<WinServiceActionRow>,
                                    Kind<WinStartMenuShortcutActionRow>,
                                    Kind<WinDesktopShortcutActionRow>,
                                    Kind<WinSetEventActionRow>,
                                    Kind<SpecialDirectoryActionRow>,
                                    Kind<RunExecutableActionRow>,
                                    Kind<DebugMessageActionRow>>;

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
    ForEachActionRow<dovrel4::repo::Repository> tables;
};

} // namespace zentor::registry
