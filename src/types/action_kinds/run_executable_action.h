/*
 * Describes the run-executable action in two forms, the parsed record and the registry row, and
 * ties them together through an ActionKind specialization. Each entry of fields pairs an
 * actions-file key with a record member and a column of run_executable_actions. The path entry
 * also carries an InstallPath check with its message. The record keeps argument lists and exit
 * codes as lists, while the row keeps them as JSON text.
 */
#pragma once

#include "types/action_kind.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace zentor::types {

// A program run at install and uninstall.
struct RunExecutableAction {
    QString path{};
    QStringList install_args{};
    QStringList uninstall_args{};
    QStringList check_args{};
    // Empty means that 0 alone counts as success.
    QVector<qint32> success_exit_codes{};

    bool operator==(const RunExecutableAction&) const = default;
};

} // namespace zentor::types

namespace zentor::registry {

struct RunExecutableActionRow {
    int action_id = 0;
    int package_id = 0;
    QString path{};
    // The lists below are compact JSON arrays.
    QString install_args{};
    QString uninstall_args{};
    // The row's default "[0]" says the same as the record's empty list: exit code 0 alone counts
    // as success.
    QString success_exit_codes = QStringLiteral("[0]");
    // Unlike the other argument columns, check_args may be absent, matching its Optional key.
    std::optional<QString> check_args{};

    bool operator==(const RunExecutableActionRow&) const = default;
};

} // namespace zentor::registry

namespace zentor::types {

template <>
struct ActionKind<RunExecutableAction> : ActionKindOf<RunExecutableAction, registry::RunExecutableActionRow> {
    static constexpr KindNames names{.kind = "run-executable",
                                     .table = "run_executable_actions",
                                     .record = "struct zentor::types::RunExecutableAction"};
    static constexpr std::optional<LoadOrder> loading = LoadOrder{.read = 7, .listed = 7};
    static constexpr auto fields = std::tuple{
        field("path", Required, &R::path, column("path", &Row::path),
              InstallPath{"Run executable action references a file ouside the install directory:"}),
        field("install-args", Required, &R::install_args, column("install_args", &Row::install_args)),
        field("uninstall-args", Required, &R::uninstall_args,
              column("uninstall_args", &Row::uninstall_args)),
        field("check-args", Optional, &R::check_args, column("check_args", &Row::check_args)),
        field("success-exit-codes", Optional, &R::success_exit_codes,
              column("success_exit_codes", &Row::success_exit_codes)),
    };
};

} // namespace zentor::types
