#pragma once

#include "types/action_kinds/debug_message_action.h"
#include "types/action_kinds/mac_package_action.h"
#include "types/action_kinds/mac_service_action.h"
#include "types/action_kinds/run_executable_action.h"
#include "types/action_kinds/special_directory_action.h"
#include "types/action_kinds/win_desktop_shortcut_action.h"
#include "types/action_kinds/win_driver_action.h"
#include "types/action_kinds/win_registry_action.h"
#include "types/action_kinds/win_service_action.h"
#include "types/action_kinds/win_set_event_action.h"
#include "types/action_kinds/win_start_menu_shortcut_action.h"

#include <QDebug>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace zentor::types {

// One action of a package. The order of the alternatives is fixed: the
// kind names and every per-kind table by alternative index follow it.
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

// The row record of an action record's table.
template <class Record>
using ActionRowOf = typename ActionKind<Record>::Row;

// Calls visit(std::type_identity<Record>()) for every action record, in
// alternative order.
template <class Visit>
constexpr void forEachActionKind(Visit&& visit)
{
    [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        (visit(std::type_identity<std::variant_alternative_t<Index, Action>>()), ...);
    }(std::make_index_sequence<actionKindCount>());
}

namespace detail {

template <template <class> class Each, class Variant>
struct EachAlternative;

template <template <class> class Each, class... Records>
struct EachAlternative<Each, std::variant<Records...>> {
    using type = std::tuple<Each<Records>...>;
};

template <class Row, class... Records>
struct RecordOfRow {};

template <class Row, class First, class... Rest>
struct RecordOfRow<Row, First, Rest...>
    : std::conditional_t<std::is_same_v<ActionRowOf<First>, Row>, std::type_identity<First>,
                         RecordOfRow<Row, Rest...>> {};

template <class Row, class Variant>
struct RecordOfRowIn;

template <class Row, class... Records>
struct RecordOfRowIn<Row, std::variant<Records...>> : RecordOfRow<Row, Records...> {};

} // namespace detail

// One Each<Record> per action record, in alternative order.
template <template <class> class Each>
using ForEachActionKind = typename detail::EachAlternative<Each, Action>::type;

// The action record whose table holds rows of this record.
template <class Row>
using ActionRecordOf = typename detail::RecordOfRowIn<Row, Action>::type;

template <class Row>
concept ActionRow = requires { typename ActionRecordOf<Row>; };

// The kind names ("mac-service" ... "debug-message") by alternative index:
// the value of an action's "action" key in meta/actions.json, and the text of
// the zentor::ActionName that steps and operations exchange. Built once before
// main; users share the strings instead of spelling them again.
extern const std::array<QString, actionKindCount> actionKindNames;

// The kind name of the alternative that the action holds.
QString actionKindName(const Action& action);

// The alternative index whose kind name equals the text exactly.
std::optional<std::size_t> actionKindIndex(const QString& kindName);

// The phase in which a batch of actions runs the action, ascending.
int actionPhase(const Action& action);

// The record's name as log lines print it: "struct zentor::types::<Record>".
const char* actionTypeName(const Action& action);

// Writes the quoted type name.
QDebug operator<<(QDebug debug, const Action& action);

} // namespace zentor::types

Q_DECLARE_METATYPE(zentor::types::Action)
