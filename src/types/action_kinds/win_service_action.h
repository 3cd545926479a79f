/*
 * Describes the Windows service action as a parsed record and as a registry row, and binds them
 * through an ActionKind specialization that maps each actions-file key to a record member and a
 * win_service_actions column. The enumerations cross between the two forms as words. Startup goes
 * through parseServiceStartup and serviceStartupWord. Permissions go through
 * servicePermissionFromWord, parseServicePermissions and servicePermissionWord.
 */
#pragma once

#include "types/action_kind.h"
#include "types/action_texts.h"
#include "types/action_words.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zentor::types {

// A Windows service.
struct WinServiceAction {
    QString target{};
    QString name{};
    QString display_name{};
    QString description{};
    // The default matches the row's "disabled" text, which serviceStartupWord also gives for a
    // number outside the enumeration.
    ServiceStartup startup = ServiceStartup::Disabled;
    QStringList depends{};
    // In file order; a permission may occur more than once.
    QList<ServicePermission> permissions{};

    bool operator==(const WinServiceAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct WinServiceActionRow {
    int action_id = 0;
    int package_id = 0;
    QString target{};
    QString name{};
    // The empty-string defaults here mirror the record's empty members.
    QString display_name = QStringLiteral("");
    QString description = QStringLiteral("");
    // Stored as the startup word, one of "manual", "auto", "delayed" or "disabled".
    QString startup = QStringLiteral("disabled");
    // Service names and permission words, each joined with ",".
    QString depends = QStringLiteral("");
    QString permissions = QStringLiteral("");

    bool operator==(const WinServiceActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<WinServiceAction> : ActionKindOf<WinServiceAction, registry::WinServiceActionRow> {
    static constexpr KindNames names{.kind = "win-service",
                                     .table = "win_service_actions",
                                     .record = "struct zentor::types::WinServiceAction"};
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 1, .listed = 1};
    // The entries are in a different order from the struct's members, and target is the only one
    // carrying an InstallPath check. Depends is stored as one comma-joined text, so {"a", "b"}
    // becomes "a,b".
    static constexpr auto fields = std::tuple{
        field("target", Required, &R::target, column("target", &Row::target),
              InstallPath{"A service action references a file ouside the install directory:"}),
        field("name", Required, &R::name, column("name", &Row::name)),
        field("display-name", Optional, &R::display_name, column("display_name", &Row::display_name)),
        field("description", Optional, &R::description, column("description", &Row::description)),
        field("startup", Optional, &R::startup, column("startup", &Row::startup),
              Word<ServiceStartup>{&util::parseServiceStartup, &serviceStartupWord,
                                   "Failed to parse service startup type.", UnknownWord::KeepsDefault}),
        field("depends", Optional, &R::depends, column("depends", &Row::depends), Joined{','}),
        field("permissions", Optional, &R::permissions, column("permissions", &Row::permissions),
              WordList<ServicePermission>{&servicePermissionFromWord, &util::parseServicePermissions,
                                          &servicePermissionWord, "Unknown service permission option."}),
    };
};

} // namespace zentor::types
