/*
 * Describes the macOS installer package kind: the record, its table row and the field description
 * that ties them. The kind is recorded but never loaded, so it takes no place in the load orders.
 */
#pragma once

#include "types/action_kind.h"

#include <QString>

#include <optional>

namespace zentor::types {

// A macOS installer package.
struct MacPackageAction {
    QString package_path{};
    QString uninstall_script_path{};
    // The target is "/" both in a fresh record and in a fresh row.
    QString target = QStringLiteral("/");
    // Kept as 1 or 0 in the row's int column, which is the plain form of a flag.
    bool reboot_required = false;

    bool operator==(const MacPackageAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct MacPackageActionRow {
    int action_id = 0;
    int package_id = 0;
    QString package_path{};
    QString uninstall_script_path{};
    QString target = QStringLiteral("/");
    int reboot_required = 0;

    bool operator==(const MacPackageActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<MacPackageAction> : ActionKindOf<MacPackageAction, registry::MacPackageActionRow> {
    static constexpr KindNames names{.kind = "mac-package",
                                     .table = "mac_package_actions",
                                     .record = "struct zentor::types::MacPackageAction"};
    static constexpr std::optional<LoadOrder> loading = std::nullopt;
    // Only the two paths must be present in the actions file.
    static constexpr auto fields = std::tuple{
        field("package-path", Required, &R::package_path, column("package_path", &Row::package_path)),
        field("uninstall-script-path", Required, &R::uninstall_script_path,
              column("uninstall_script_path", &Row::uninstall_script_path)),
        field("target", Optional, &R::target, column("target", &Row::target)),
        field("reboot-required", Optional, &R::reboot_required,
              column("reboot_required", &Row::reboot_required)),
    };
};

} // namespace zentor::types
