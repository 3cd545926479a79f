#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Row records of the eleven action tables, one per action kind. Members follow
// the table's columns in order; integer columns, booleans included, are int
// (booleans 0 or 1) and a nullable column is an optional. A member's default
// is the column's default. The install step writes these rows and the action
// loaders read them back; both go through the records and functions below.
namespace zentor::registry {

struct DebugMessageActionRow {
    int action_id = 0;
    int package_id = 0;
    QString text{};

    bool operator==(const DebugMessageActionRow&) const = default;
};

struct MacPackageActionRow {
    int action_id = 0;
    int package_id = 0;
    QString package_path{};
    QString uninstall_script_path{};
    QString target = QStringLiteral("/");
    int reboot_required = 0;

    bool operator==(const MacPackageActionRow&) const = default;
};

struct MacServiceActionRow {
    int action_id = 0;
    int package_id = 0;
    QString launchd_label{};
    QString target{};
    // The arguments joined with ";"; NULL for none.
    std::optional<QString> arguments{};
    QString type = QStringLiteral("launch_agent");
    int run_at_load = 0;
    std::optional<QString> stdout_path{};
    std::optional<QString> stderr_path{};
    std::optional<QString> keep_alive{};
    int bootout_on_uninstall = 1;
    std::optional<QString> process_type{};

    bool operator==(const MacServiceActionRow&) const = default;
};

struct RunExecutableActionRow {
    int action_id = 0;
    int package_id = 0;
    QString path{};
    // The lists below are compact JSON arrays.
    QString install_args{};
    QString uninstall_args{};
    QString success_exit_codes = QStringLiteral("[0]");
    std::optional<QString> check_args{};

    bool operator==(const RunExecutableActionRow&) const = default;
};

struct SpecialDirectoryActionRow {
    int action_id = 0;
    int package_id = 0;
    QString path{};
    int user_writable = 0;
    int remove = 0;

    bool operator==(const SpecialDirectoryActionRow&) const = default;
};

struct WinDesktopShortcutActionRow {
    int action_id = 0;
    int package_id = 0;
    QString target{};
    std::optional<QString> icon{};
    std::optional<int> icon_id = 0;
    std::optional<QString> name{};

    bool operator==(const WinDesktopShortcutActionRow&) const = default;
};

struct WinDriverActionRow {
    int action_id = 0;
    int package_id = 0;
    QString inf{};
    int reboot_required = 0;

    bool operator==(const WinDriverActionRow&) const = default;
};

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

struct WinServiceActionRow {
    int action_id = 0;
    int package_id = 0;
    QString target{};
    QString name{};
    QString display_name = QStringLiteral("");
    QString description = QStringLiteral("");
    QString startup = QStringLiteral("disabled");
    // Service names and permission words, each joined with ",".
    QString depends = QStringLiteral("");
    QString permissions = QStringLiteral("");

    bool operator==(const WinServiceActionRow&) const = default;
};

struct WinSetEventActionRow {
    int action_id = 0;
    int package_id = 0;
    QString name{};
    int wait_ms = 0;
    QString stage = QStringLiteral("all");

    bool operator==(const WinSetEventActionRow&) const = default;
};

struct WinStartMenuShortcutActionRow {
    int action_id = 0;
    int package_id = 0;
    QString target{};
    std::optional<QString> folder{};
    std::optional<QString> icon{};
    std::optional<int> icon_id = 0;
    std::optional<QString> name{};

    bool operator==(const WinStartMenuShortcutActionRow&) const = default;
};

// Every column under its name; an empty optional is SQL NULL, and a null text
// in a required column is written as the empty text, never as NULL. leftOut
// names the int member whose column is not written (the row id on insert),
// or is null.
QVariantMap columnMap(const DebugMessageActionRow& row, int DebugMessageActionRow::*leftOut);
QVariantMap columnMap(const MacPackageActionRow& row, int MacPackageActionRow::*leftOut);
QVariantMap columnMap(const MacServiceActionRow& row, int MacServiceActionRow::*leftOut);
QVariantMap columnMap(const RunExecutableActionRow& row, int RunExecutableActionRow::*leftOut);
QVariantMap columnMap(const SpecialDirectoryActionRow& row, int SpecialDirectoryActionRow::*leftOut);
QVariantMap columnMap(const WinDesktopShortcutActionRow& row, int WinDesktopShortcutActionRow::*leftOut);
QVariantMap columnMap(const WinDriverActionRow& row, int WinDriverActionRow::*leftOut);
QVariantMap columnMap(const WinRegistryActionRow& row, int WinRegistryActionRow::*leftOut);
QVariantMap columnMap(const WinServiceActionRow& row, int WinServiceActionRow::*leftOut);
QVariantMap columnMap(const WinSetEventActionRow& row, int WinSetEventActionRow::*leftOut);
QVariantMap columnMap(const WinStartMenuShortcutActionRow& row, int WinStartMenuShortcutActionRow::*leftOut);

// Columns read by name. False when the row does not fit the record: a
// required column missing, NULL, or (for a number) not convertible. A
// nullable column that is NULL or not convertible leaves its optional empty.
bool readRow(const dovrel4::repo::RowView& view, DebugMessageActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, MacPackageActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, MacServiceActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, RunExecutableActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, SpecialDirectoryActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, WinDesktopShortcutActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, WinDriverActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, WinRegistryActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, WinServiceActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, WinSetEventActionRow& row);
bool readRow(const dovrel4::repo::RowView& view, WinStartMenuShortcutActionRow& row);

} // namespace zentor::registry
