/*
 * Describes the launchd service kind: the record as the actions file gives it, the row as its
 * table stores it, and the field description that ties the two. The kind is recorded but never
 * loaded.
 */
#pragma once

#include "types/action_kind.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::types {

// A launchd service on macOS.
struct MacServiceAction {
    QString launchd_label{};
    QString target{};
    // Stored as one text joined with ";" and split again at every ";", so an argument that itself
    // contains ";" comes back as two.
    QStringList arguments{};
    // "launch_agent", "launch_daemon" or "user_agent".
    QString type = QStringLiteral("launch_agent");
    // Empty, or "Background", "Standard", "Adaptive", "Interactive".
    QString process_type{};
    // Compact JSON of the keep-alive conditions; empty when not given.
    QString keep_alive{};
    bool run_at_load = false;
    QString stdout_path{};
    QString stderr_path{};
    // True here and 1 in the row, so the record and the row agree when the key is absent.
    bool bootout_on_uninstall = true;

    bool operator==(const MacServiceAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

// Members follow the table's column order, which differs from the record's: run_at_load and the
// two output paths come before keep_alive, and process_type comes last.
struct MacServiceActionRow {
    int action_id = 0;
    int package_id = 0;
    QString launchd_label{};
    QString target{};
    // The arguments joined with ";"; NULL for none.
    std::optional<QString> arguments{};
    QString type = QStringLiteral("launch_agent");
    int run_at_load = 0;
    // The output paths are optional columns, but their plain form always writes the record's text,
    // even when it is empty, and never NULL.
    std::optional<QString> stdout_path{};
    std::optional<QString> stderr_path{};
    std::optional<QString> keep_alive{};
    int bootout_on_uninstall = 1;
    std::optional<QString> process_type{};

    bool operator==(const MacServiceActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<MacServiceAction> : ActionKindOf<MacServiceAction, registry::MacServiceActionRow> {
    static constexpr KindNames names{.kind = "mac-service",
                                     .table = "mac_service_actions",
                                     .record = "struct zentor::types::MacServiceAction"};
    static constexpr std::optional<LoadOrder> loading = std::nullopt;
    // type must be one of three words and may not be empty, while process-type also accepts empty
    // text besides its four words. A word not listed records the error message followed by the
    // text.
    static constexpr auto fields = std::tuple{
        field("launchd-label", Required, &R::launchd_label, column("launchd_label", &Row::launchd_label)),
        field("target", Required, &R::target, column("target", &Row::target)),
        field("type", Required, &R::type, column("type", &Row::type),
              oneOf("Unsupported service type: ", false, "launch_agent", "launch_daemon", "user_agent")),
        field("keep-alive", Optional, &R::keep_alive, column("keep_alive", &Row::keep_alive),
              KeepAliveConditions{}),
        field("stdout-path", Optional, &R::stdout_path, column("stdout_path", &Row::stdout_path)),
        field("stderr-path", Optional, &R::stderr_path, column("stderr_path", &Row::stderr_path)),
        field("run-at-load", Optional, &R::run_at_load, column("run_at_load", &Row::run_at_load)),
        field("arguments", Optional, &R::arguments, column("arguments", &Row::arguments), Joined{';'}),
        field("bootout-on-uninstall", Optional, &R::bootout_on_uninstall,
              column("bootout_on_uninstall", &Row::bootout_on_uninstall)),
        field("process-type", Optional, &R::process_type, column("process_type", &Row::process_type),
              oneOf("Unsupported process type: ", true, "Background", "Standard", "Adaptive", "Interactive")),
    };
};

} // namespace zentor::types
