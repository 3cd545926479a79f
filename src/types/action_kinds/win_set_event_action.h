/*
 * Describes the set-event action as a parsed record and as a registry row, tied together by an
 * ActionKind specialization. The stage travels as a word, read with parseActionStage and written
 * with actionStageWord.
 */
#pragma once

#include "types/action_kind.h"
#include "types/action_texts.h"
#include "types/action_words.h"

#include <QString>

namespace zentor::types {

// Signals a named Windows event.
struct WinSetEventAction {
    QString name{};
    qint32 wait_ms = 0;
    // Matches the row's default text "all", which actionStageWord also gives for a number outside
    // the enumeration.
    ActionStage stage = ActionStage::All;

    bool operator==(const WinSetEventAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct WinSetEventActionRow {
    int action_id = 0;
    int package_id = 0;
    QString name{};
    int wait_ms = 0;
    // Stored as the stage's word: "all", "install" or "uninstall".
    QString stage = QStringLiteral("all");

    bool operator==(const WinSetEventActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<WinSetEventAction> : ActionKindOf<WinSetEventAction, registry::WinSetEventActionRow> {
    static constexpr KindNames names{.kind = "win-set-event",
                                     .table = "win_set_event_actions",
                                     .record = "struct zentor::types::WinSetEventAction"};
    // Last in a batch, when everything the event announces exists.
    static constexpr int phase = 10;
    // The stage entry below is built with UnknownWord::RefusesObject, whereas the service startup
    // entry uses UnknownWord::KeepsDefault.
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 5, .listed = 5};
    // "wait_ms" is written with an underscore in the actions file too.
    static constexpr auto fields = std::tuple{
        field("name", Required, &R::name, column("name", &Row::name)),
        field("stage", Optional, &R::stage, column("stage", &Row::stage),
              Word<ActionStage>{&util::parseActionStage, &actionStageWord,
                                "Failed to parse set event action execution stage.", UnknownWord::RefusesObject}),
        field("wait_ms", Optional, &R::wait_ms, column("wait_ms", &Row::wait_ms)),
    };
};

} // namespace zentor::types
