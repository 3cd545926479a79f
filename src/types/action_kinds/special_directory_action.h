#pragma once

#include "types/action_kind.h"

#include <QString>

namespace zentor::types {

// A directory below a system directory, with access rights.
struct SpecialDirectoryAction {
    // "WindowsProgramData" or "WindowsProgramFiles", "/", and the path below it.
    QString path{};
    bool user_writable = false;
    bool remove = false;

    bool operator==(const SpecialDirectoryAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct SpecialDirectoryActionRow {
    int action_id = 0;
    int package_id = 0;
    QString path{};
    int user_writable = 0;
    int remove = 0;

    bool operator==(const SpecialDirectoryActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

// The path names a system directory, not the installation's: it is stored
// and loaded as it stands.
template <>
struct ActionKind<SpecialDirectoryAction>
    : ActionKindOf<SpecialDirectoryAction, registry::SpecialDirectoryActionRow> {
    static constexpr KindNames names{.kind = "special-directory",
                                     .table = "special_directory_actions",
                                     .record = "struct zentor::types::SpecialDirectoryAction"};
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 6, .listed = 6};
    static constexpr auto fields = std::tuple{
        field("path", Required, &R::path, column("path", &Row::path)),
        field("user-writable", Required, &R::user_writable, column("user_writable", &Row::user_writable)),
        field("remove", Optional, &R::remove, column("remove", &Row::remove)),
    };
};

} // namespace zentor::types
