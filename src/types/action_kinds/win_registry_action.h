#pragma once

#include "types/action_kind.h"

#include <QString>

#include <variant>

namespace zentor::types {

// One registry value.
struct WinRegistryAction {
    // The alternative is the value's registry type: REG_DWORD, REG_QWORD, REG_SZ.
    using Value = std::variant<quint32, quint64, QString>;

    // Key path whose first component ("HKLM" or "HKCR") names the root.
    QString entry{};
    // The value's name below entry.
    QString key{};
    Value value = quint32{0};
    bool overwrite = false;
    bool remove = true;

    bool operator==(const WinRegistryAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct WinRegistryActionRow {
    int action_id = 0;
    int package_id = 0;
    QString entry{};
    QString key{};
    // The value in text form; type names its alternative ("REG_DWORD" ...).
    QString value{};
    QString type{};
    int overwrite = 0;
    int remove = 1;

    bool operator==(const WinRegistryActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<WinRegistryAction> : ActionKindOf<WinRegistryAction, registry::WinRegistryActionRow> {
    static constexpr KindNames names{.kind = "win-registry",
                                     .table = "win_registry_actions",
                                     .record = "struct zentor::types::WinRegistryAction"};
    // After every other kind of a batch, so that a value may name what those created.
    static constexpr int phase = 1;
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 2, .listed = 4};
    static constexpr auto fields = std::tuple{
        field("entry", Required, &R::entry, column("entry", &Row::entry)),
        field("key", Required, &R::key, column("key", &Row::key)),
        field("value", Required, &R::value,
              ColumnPair<Row>{column("value", &Row::value), column("type", &Row::type)},
              RegistryValueData{"type"}),
        field("overwrite", Optional, &R::overwrite, column("overwrite", &Row::overwrite)),
        field("remove", Optional, &R::remove, column("remove", &Row::remove)),
    };
};

} // namespace zentor::types
