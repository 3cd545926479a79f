/*
 * Converts each of the eleven action row records into a map of column values for writing, and
 * fills a record from a stored row for reading. For each record, a forEachColumn overload calls
 * its visitor once per column with the column's name and a pointer to the matching member,
 * starting with the two columns every table shares. writeColumns hands each pair to a
 * ColumnMapWriter, and readColumns hands each pair to a ColumnReader that assigns into the record.
 * The public columnMap and readRow overloads only forward to these two templates. Adding a column
 * to a table therefore takes one line in its record's list, besides the member itself.
 */
#include "act/action_rows.h"

#include "sql/row_columns.h"

namespace zentor::registry {

namespace {

using dovrel4::repo::ColumnMapWriter;
using dovrel4::repo::ColumnReader;

// The columns of each table in order, as (name, member) pairs; both the
// writer and the reader walk the same list, so the two cannot drift apart.
// The null pointer only picks the overload of the record type.

template <class Row, class Visit>
void leadingColumns(Visit& column)
{
    // Every table begins with action_id and package_id, and each list below calls this first, so
    // these two are written and read before the record's own columns. Row must be given explicitly
    // because nothing in the arguments names it.
    column(QStringLiteral("action_id"), &Row::action_id);
    column(QStringLiteral("package_id"), &Row::package_id);
}

// The writer uses these names as map keys and the reader looks columns up by them, so each name
// must match the table's column exactly.
template <class Visit>
void forEachColumn(const DebugMessageActionRow*, Visit&& column)
{
    using Row = DebugMessageActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("text"), &Row::text);
}

template <class Visit>
void forEachColumn(const MacPackageActionRow*, Visit&& column)
{
    using Row = MacPackageActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("package_path"), &Row::package_path);
    column(QStringLiteral("uninstall_script_path"), &Row::uninstall_script_path);
    column(QStringLiteral("target"), &Row::target);
    column(QStringLiteral("reboot_required"), &Row::reboot_required);
}

template <class Visit>
void forEachColumn(const MacServiceActionRow*, Visit&& column)
{
    using Row = MacServiceActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("launchd_label"), &Row::launchd_label);
    column(QStringLiteral("target"), &Row::target);
    // arguments is an optional, as are the two paths, keep_alive and process_type below; the
    // member pointer carries that type, and the type is the only thing that tells the writer and
    // reader that the column may be NULL.
    column(QStringLiteral("arguments"), &Row::arguments);
    column(QStringLiteral("type"), &Row::type);
    column(QStringLiteral("run_at_load"), &Row::run_at_load);
    column(QStringLiteral("stdout_path"), &Row::stdout_path);
    column(QStringLiteral("stderr_path"), &Row::stderr_path);
    column(QStringLiteral("keep_alive"), &Row::keep_alive);
    column(QStringLiteral("bootout_on_uninstall"), &Row::bootout_on_uninstall);
    column(QStringLiteral("process_type"), &Row::process_type);
}

template <class Visit>
void forEachColumn(const RunExecutableActionRow*, Visit&& column)
{
    using Row = RunExecutableActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("path"), &Row::path);
    column(QStringLiteral("install_args"), &Row::install_args);
    column(QStringLiteral("uninstall_args"), &Row::uninstall_args);
    // success_exit_codes is stored and read as one text value such as "[0]"; nothing here parses
    // it into numbers.
    column(QStringLiteral("success_exit_codes"), &Row::success_exit_codes);
    column(QStringLiteral("check_args"), &Row::check_args);
}

template <class Visit>
void forEachColumn(const SpecialDirectoryActionRow*, Visit&& column)
{
    using Row = SpecialDirectoryActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("path"), &Row::path);
    column(QStringLiteral("user_writable"), &Row::user_writable);
    column(QStringLiteral("remove"), &Row::remove);
}

template <class Visit>
void forEachColumn(const WinDesktopShortcutActionRow*, Visit&& column)
{
    using Row = WinDesktopShortcutActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("target"), &Row::target);
    column(QStringLiteral("icon"), &Row::icon);
    column(QStringLiteral("icon_id"), &Row::icon_id);
    column(QStringLiteral("name"), &Row::name);
}

template <class Visit>
void forEachColumn(const WinDriverActionRow*, Visit&& column)
{
    using Row = WinDriverActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("inf"), &Row::inf);
    column(QStringLiteral("reboot_required"), &Row::reboot_required);
}

template <class Visit>
void forEachColumn(const WinRegistryActionRow*, Visit&& column)
{
    using Row = WinRegistryActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("entry"), &Row::entry);
    column(QStringLiteral("key"), &Row::key);
    column(QStringLiteral("value"), &Row::value);
    column(QStringLiteral("type"), &Row::type);
    column(QStringLiteral("overwrite"), &Row::overwrite);
    column(QStringLiteral("remove"), &Row::remove);
}

template <class Visit>
void forEachColumn(const WinServiceActionRow*, Visit&& column)
{
    using Row = WinServiceActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("target"), &Row::target);
    column(QStringLiteral("name"), &Row::name);
    column(QStringLiteral("display_name"), &Row::display_name);
    column(QStringLiteral("description"), &Row::description);
    column(QStringLiteral("startup"), &Row::startup);
    column(QStringLiteral("depends"), &Row::depends);
    // depends and permissions are single text columns; the joined lists are neither split nor
    // joined here.
    column(QStringLiteral("permissions"), &Row::permissions);
}

template <class Visit>
void forEachColumn(const WinSetEventActionRow*, Visit&& column)
{
    using Row = WinSetEventActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("name"), &Row::name);
    // wait_ms is a required int column, so a NULL or non-numeric value makes readRow return false
    // rather than fall back to 0.
    column(QStringLiteral("wait_ms"), &Row::wait_ms);
    column(QStringLiteral("stage"), &Row::stage);
}

template <class Visit>
void forEachColumn(const WinStartMenuShortcutActionRow*, Visit&& column)
{
    using Row = WinStartMenuShortcutActionRow;
    leadingColumns<Row>(column);
    column(QStringLiteral("target"), &Row::target);
    column(QStringLiteral("folder"), &Row::folder);
    column(QStringLiteral("icon"), &Row::icon);
    column(QStringLiteral("icon_id"), &Row::icon_id);
    column(QStringLiteral("name"), &Row::name);
}

// leftOut goes to the writer, which leaves that member's column out of the map. For example,
// columnMap(row, &WinDriverActionRow::action_id) gives package_id, inf and reboot_required only,
// while a null leftOut gives all four. The lambda takes auto because each member pointer has its
// own type (int, QString or an optional), so add is called with a different type per column.
template <class Row>
QVariantMap writeColumns(const Row& row, int Row::*leftOut)
{
    ColumnMapWriter<Row> writer(row, leftOut);
    forEachColumn(static_cast<const Row*>(nullptr),
                  [&writer](const QString& name, auto member) { writer.add(name, member); });
    return writer.map();
}

// read is called for every column in list order, whatever earlier calls found. ok() then gives one
// answer for them all, so a column that does not fit shows up only as false here, without naming
// the column.
template <class Row>
bool readColumns(const dovrel4::repo::RowView& view, Row& row)
{
    ColumnReader reader(view);
    forEachColumn(static_cast<const Row*>(nullptr),
                  [&reader, &row](const QString& name, auto member) { reader.read(name, row.*member); });
    return reader.ok();
}

} // namespace

// Each public overload only instantiates writeColumns for its record; the templates themselves
// stay in this file's unnamed namespace.
QVariantMap columnMap(const DebugMessageActionRow& row, int DebugMessageActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const MacPackageActionRow& row, int MacPackageActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const MacServiceActionRow& row, int MacServiceActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const RunExecutableActionRow& row, int RunExecutableActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const SpecialDirectoryActionRow& row, int SpecialDirectoryActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const WinDesktopShortcutActionRow& row, int WinDesktopShortcutActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const WinDriverActionRow& row, int WinDriverActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const WinRegistryActionRow& row, int WinRegistryActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const WinServiceActionRow& row, int WinServiceActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const WinSetEventActionRow& row, int WinSetEventActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

QVariantMap columnMap(const WinStartMenuShortcutActionRow& row, int WinStartMenuShortcutActionRow::*leftOut)
{
    return writeColumns(row, leftOut);
}

// Likewise for reading: each overload instantiates readColumns for its record.
bool readRow(const dovrel4::repo::RowView& view, DebugMessageActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, MacPackageActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, MacServiceActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, RunExecutableActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, SpecialDirectoryActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, WinDesktopShortcutActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, WinDriverActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, WinRegistryActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, WinServiceActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, WinSetEventActionRow& row)
{
    return readColumns(view, row);
}

bool readRow(const dovrel4::repo::RowView& view, WinStartMenuShortcutActionRow& row)
{
    return readColumns(view, row);
}

} // namespace zentor::registry
