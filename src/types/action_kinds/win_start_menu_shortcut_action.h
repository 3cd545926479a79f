/*
 * Describes the start-menu shortcut action as a parsed record and as a registry row, bound by an
 * ActionKind specialization. Its fields map each actions-file key to a record member and a
 * win_startmenu_shortcut_actions column. They match the desktop shortcut's fields, with a folder
 * added.
 */
#pragma once

#include "types/action_kind.h"

#include <QString>

#include <optional>

namespace zentor::types {

// A shortcut in the machine-wide start menu.
struct WinStartMenuShortcutAction {
    QString target{};
    // Empty for the start menu itself.
    QString folder{};
    QString name{};
    QString icon{};
    qint32 icon_id = 0;

    bool operator==(const WinStartMenuShortcutAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct WinStartMenuShortcutActionRow {
    int action_id = 0;
    int package_id = 0;
    QString target{};
    // Optional like icon and name; the record's empty folder, meaning the start menu itself, is
    // the matching plain-string form.
    std::optional<QString> folder{};
    std::optional<QString> icon{};
    // Initialized with 0, so a default row holds index 0 rather than no value.
    std::optional<int> icon_id = 0;
    std::optional<QString> name{};

    bool operator==(const WinStartMenuShortcutActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<WinStartMenuShortcutAction>
    : ActionKindOf<WinStartMenuShortcutAction, registry::WinStartMenuShortcutActionRow> {
    // The kind word is shortened to "win-sm-shortcut", and the table name is spelled differently
    // from it.
    static constexpr KindNames names{.kind = "win-sm-shortcut",
                                     .table = "win_startmenu_shortcut_actions",
                                     .record = "struct zentor::types::WinStartMenuShortcutAction"};
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 3, .listed = 2};
    static constexpr auto fields = std::tuple{
        field("target", Required, &R::target, column("target", &Row::target),
              InstallPath{"A shortcut action references a file ouside the install directory:"}),
        field("folder", Optional, &R::folder, column("folder", &Row::folder), NullWhenEmpty{}),
        field("icon", Optional, &R::icon, column("icon", &Row::icon), NullWhenEmpty{}),
        field("name", Optional, &R::name, column("name", &Row::name), NullWhenEmpty{}),
        field("icon-id", Optional, &R::icon_id, column("icon_id", &Row::icon_id), IconIndex{}),
    };
};

} // namespace zentor::types
