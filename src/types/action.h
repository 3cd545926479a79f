#pragma once

#include "types/action_records.h"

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

} // namespace zentor::types

Q_DECLARE_METATYPE(zentor::types::Action)
