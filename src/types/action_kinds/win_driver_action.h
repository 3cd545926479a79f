#pragma once

#include "types/action_kind.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::types {

// A Windows driver package.
struct WinDriverAction {
    QString inf{};
    // Services taken down while the driver is installed, and for good.
    QStringList temp_stop_svc{};
    QStringList stop_svc{};
    bool reboot_required = false;

    bool operator==(const WinDriverAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct WinDriverActionRow {
    int action_id = 0;
    int package_id = 0;
    QString inf{};
    int reboot_required = 0;

    bool operator==(const WinDriverActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

// The service lists are not kept: the table has no column for them.
template <>
struct ActionKind<WinDriverAction> : ActionKindOf<WinDriverAction, registry::WinDriverActionRow> {
    static constexpr KindNames names{.kind = "win-driver",
                                     .table = "win_driver_actions",
                                     .record = "struct zentor::types::WinDriverAction"};
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 0, .listed = 0};
    static constexpr auto fields = std::tuple{
        field("inf", Required, &R::inf, column("inf", &Row::inf),
              InstallPath{"A driver action references a file ouside the install directory:"}),
        field("reboot-required", Optional, &R::reboot_required,
              column("reboot_required", &Row::reboot_required)),
        field("stop-svc", Optional, &R::stop_svc, NotStored{}),
        field("temp-stop-svc", Optional, &R::temp_stop_svc, NotStored{}),
    };
};

} // namespace zentor::types
