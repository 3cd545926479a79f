#pragma once

#include "types/action_records.h"

#include <QDebug>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace zentor::types {

// One action of a package. The order of the alternatives is fixed: the kind
// names below and every per-kind dispatch follow it.
using Action = std::variant<MacServiceAction,
                            MacPackageAction,
                            WinDriverAction,
                            WinRegistryAction,
                            WinServiceAction,
                            WinStartMenuShortcutAction,
                            WinDesktopShortcutAction,
                            WinSetEventAction,
                            SpecialDirectoryAction,
                            RunExecutableAction,
                            DebugMessageAction>;

inline constexpr std::size_t actionKindCount = std::variant_size_v<Action>;

// The kind names ("mac-service" ... "debug-message") by alternative index:
// the value of an action's "action" key in meta/actions.json, and the text of
// the zentor::ActionName that steps and operations exchange. Built once before
// main; users share the strings instead of spelling them again.
extern const std::array<QString, actionKindCount> actionKindNames;

// The kind name of the alternative that the action holds.
QString actionKindName(const Action& action);

// The alternative index whose kind name equals the text exactly.
std::optional<std::size_t> actionKindIndex(const QString& kindName);

// The phase in which a batch of actions runs the action, ascending: registry
// values (1) after every other kind (0), so that they may name what those
// created, and named events (10) last, when everything they announce exists.
int actionPhase(const Action& action);

// The record's name as log lines print it: "struct zentor::types::<Record>".
// Spelled out here because the compiler's own type names are mangled.
const char* actionTypeName(const Action& action);

// Writes the quoted type name.
QDebug operator<<(QDebug debug, const Action& action);

} // namespace zentor::types

Q_DECLARE_METATYPE(zentor::types::Action)
