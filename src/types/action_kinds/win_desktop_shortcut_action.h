/*
 * Describes the desktop-shortcut action as a parsed record and as a registry row, and binds the
 * two through an ActionKind specialization. Its fields map each actions-file key to a record
 * member and a win_desktop_shortcut_actions column. The record keeps icon and name as plain
 * strings, while the row holds them as optional columns.
 */
#pragma once

#include "types/action_kind.h"

#include <QString>

#include <optional>

namespace zentor::types {

// A shortcut on the desktop.
struct WinDesktopShortcutAction {
    QString target{};
    QString name{};
    QString icon{};
    qint32 icon_id = 0;

    bool operator==(const WinDesktopShortcutAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct WinDesktopShortcutActionRow {
    int action_id = 0;
    int package_id = 0;
    QString target{};
    std::optional<QString> icon{};
    // Initialized with 0, so a default row holds an icon index of 0 rather than no value, unlike
    // icon and name.
    std::optional<int> icon_id = 0;
    std::optional<QString> name{};

    bool operator==(const WinDesktopShortcutActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<WinDesktopShortcutAction>
    : ActionKindOf<WinDesktopShortcutAction, registry::WinDesktopShortcutActionRow> {
    static constexpr KindNames names{.kind = "win-desktop-shortcut",
                                     .table = "win_desktop_shortcut_actions",
                                     .record = "struct zentor::types::WinDesktopShortcutAction"};
    // Here the read and listed numbers differ, 4 and 3.
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 4, .listed = 3};
    static constexpr auto fields = std::tuple{
        field("target", Required, &R::target, column("target", &Row::target),
              InstallPath{"A shortcut action references a file ouside the install directory:"}),
        field("icon", Optional, &R::icon, column("icon", &Row::icon), NullWhenEmpty{}),
        field("name", Optional, &R::name, column("name", &Row::name), NullWhenEmpty{}),
        field("icon-id", Optional, &R::icon_id, column("icon_id", &Row::icon_id), IconIndex{}),
    };
};

} // namespace zentor::types
