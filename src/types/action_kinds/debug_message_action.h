/*
 * Describes the debug-message kind: its record holds one text, and its table row puts the two
 * identifier columns in front of it. The description maps the required "text" key to the text
 * column.
 */
#pragma once

#include "types/action_kind.h"

#include <QString>

namespace zentor::types {

// A message that the action carries.
struct DebugMessageAction {
    QString text{};

    bool operator==(const DebugMessageAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct DebugMessageActionRow {
    int action_id = 0;
    int package_id = 0;
    QString text{};

    bool operator==(const DebugMessageActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<DebugMessageAction> : ActionKindOf<DebugMessageAction, registry::DebugMessageActionRow> {
    static constexpr KindNames names{.kind = "debug-message",
                                     .table = "debug_message_actions",
                                     .record = "struct zentor::types::DebugMessageAction"};
    // Counting from 0, this kind is read ninth and listed ninth among the loaded kinds.
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 8, .listed = 8};
    static constexpr auto fields = std::tuple{
        field("text", Required, &R::text, column("text", &Row::text)),
    };
};

} // namespace zentor::types
