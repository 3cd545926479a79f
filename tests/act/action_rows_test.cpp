/*
 * Checks how each action kind is written to and read back from its registry table. A parameterised
 * suite runs a table of cases, each an action plus its table and the exact text every column
 * should hold. For each case the fixture registers a package and stores the action through the
 * table handle picked by the record's row type. It then compares the raw SQL row and the row read
 * back through that same handle. Further tests on the same fixture cover several rows per package,
 * removal with the package, a missing package, the column map, the match between row descriptions
 * and the table schema, and rows the writer never produces.
 */
#include "act/action_row_encoding.h"
#include "registry/action_row_columns.h"
#include "registry/package_registry.h"

#include "case_name.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "registry_fill.h"
#include "registry_test.h"

#include <QSqlRecord>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <variant>

namespace zentor::registry {
namespace {

using namespace zentor::types;

// A column's stored value as text, "NULL" for SQL NULL.
using StoredColumns = std::map<QString, QString>;

// One entry of the parameterised suite; name is also what PrintTo shows, and table names the table
// whose raw row storedColumns reads.
struct EncodingCase {
    const char* name;
    Action action;
    const char* table;
    // Every column but the two leading ids.
    StoredColumns columns;
};

// Builds a Windows service action with a fixed target and name, so the service cases differ only
// in their dependency and permission lists; the other fields keep their defaults, which the cases
// expect to store as empty texts and the startup "disabled".
WinServiceAction serviceAction(QStringList depends, QList<ServicePermission> permissions = {})
{
    WinServiceAction service;
    service.target = "InstallDirectory/bin/svc.exe";
    service.name = "Svc";
    service.depends = std::move(depends);
    service.permissions = std::move(permissions);
    return service;
}

// Builds a registry action under a fixed entry and key, so the registry cases differ only in the
// value and thus in the stored type: quint32 gives REG_DWORD and quint64 gives REG_QWORD in the
// cases below.
WinRegistryAction registryAction(WinRegistryAction::Value value)
{
    WinRegistryAction entry;
    entry.entry = "HKLM/Software/Vendor";
    entry.key = "Level";
    entry.value = std::move(value);
    return entry;
}

// Rules shown by the expected columns: absent arguments store NULL, while given ones are joined
// with ";" as they stand, so {"a", "b;c"} becomes "a;b;c"; the driver's two stop lists have no
// columns; an empty dependency list and a list of one empty name both store ""; permission 7 is
// dropped; out-of-range startup and stage store "disabled" and "all"; empty shortcut texts store
// NULL and icon_id -3 stores 0; program lists store as JSON arrays.
const EncodingCase encodingCases[] = {
    {.name = "mac service without arguments",
     .action = MacServiceAction{.launchd_label = "com.x", .target = "/x"},
     .table = "mac_service_actions",
     .columns = {{"launchd_label", "com.x"}, {"target", "/x"}, {"arguments", "NULL"}, {"type", "launch_agent"},
                 {"run_at_load", "0"}, {"stdout_path", ""}, {"stderr_path", ""}, {"keep_alive", ""},
                 {"bootout_on_uninstall", "1"}, {"process_type", ""}}},
    {.name = "mac service with everything",
     .action = MacServiceAction{.launchd_label = "com.x", .target = "/x", .arguments = {"a", "b;c"},
                                .type = "launch_daemon", .process_type = "Background",
                                .keep_alive = R"({"SuccessfulExit":false})", .run_at_load = true, .stdout_path = "/o",
                                .stderr_path = "/e", .bootout_on_uninstall = false},
     .table = "mac_service_actions",
     .columns = {{"launchd_label", "com.x"}, {"target", "/x"}, {"arguments", "a;b;c"}, {"type", "launch_daemon"},
                 {"run_at_load", "1"}, {"stdout_path", "/o"}, {"stderr_path", "/e"},
                 {"keep_alive", R"({"SuccessfulExit":false})"}, {"bootout_on_uninstall", "0"},
                 {"process_type", "Background"}}},
    {.name = "mac package",
     .action = MacPackageAction{.package_path = "p.pkg", .uninstall_script_path = "u.sh", .reboot_required = true},
     .table = "mac_package_actions",
     .columns = {{"package_path", "p.pkg"}, {"uninstall_script_path", "u.sh"}, {"target", "/"},
                 {"reboot_required", "1"}}},
    {.name = "driver without its service lists",
     .action = WinDriverAction{.inf = "InstallDirectory/drv/x.inf", .temp_stop_svc = {"a"}, .stop_svc = {"b"},
                               .reboot_required = true},
     .table = "win_driver_actions",
     .columns = {{"inf", "InstallDirectory/drv/x.inf"}, {"reboot_required", "1"}}},
    {.name = "largest 32-bit registry value",
     .action = registryAction(std::numeric_limits<quint32>::max()),
     .table = "win_registry_actions",
     .columns = {{"entry", "HKLM/Software/Vendor"}, {"key", "Level"}, {"value", "4294967295"}, {"type", "REG_DWORD"},
                 {"overwrite", "0"}, {"remove", "1"}}},
    {.name = "largest 64-bit registry value",
     .action = registryAction(std::numeric_limits<quint64>::max()),
     .table = "win_registry_actions",
     .columns = {{"entry", "HKLM/Software/Vendor"}, {"key", "Level"}, {"value", "18446744073709551615"},
                 {"type", "REG_QWORD"}, {"overwrite", "0"}, {"remove", "1"}}},
    {.name = "registry text",
     .action = WinRegistryAction{.entry = "HKCR/x", .key = "Path", .value = QString("InstallDirectory/bin/a.dll"),
                                 .overwrite = true, .remove = false},
     .table = "win_registry_actions",
     .columns = {{"entry", "HKCR/x"}, {"key", "Path"}, {"value", "InstallDirectory/bin/a.dll"}, {"type", "REG_SZ"},
                 {"overwrite", "1"}, {"remove", "0"}}},
    {.name = "service without lists",
     .action = serviceAction({}),
     .table = "win_service_actions",
     .columns = {{"target", "InstallDirectory/bin/svc.exe"}, {"name", "Svc"}, {"display_name", ""}, {"description", ""},
                 {"startup", "disabled"}, {"depends", ""}, {"permissions", ""}}},
    {.name = "service whose only dependency has no name",
     .action = serviceAction({""}),
     .table = "win_service_actions",
     .columns = {{"target", "InstallDirectory/bin/svc.exe"}, {"name", "Svc"}, {"display_name", ""}, {"description", ""},
                 {"startup", "disabled"}, {"depends", ""}, {"permissions", ""}}},
    {.name = "service lists joined as they are",
     .action = serviceAction({"Tcpip", "a,b"},
                             {ServicePermission::UserStoppable, static_cast<ServicePermission>(7),
                              ServicePermission::UserQueryable}),
     .table = "win_service_actions",
     .columns = {{"target", "InstallDirectory/bin/svc.exe"}, {"name", "Svc"}, {"display_name", ""}, {"description", ""},
                 {"startup", "disabled"}, {"depends", "Tcpip,a,b"}, {"permissions", "user-stoppable,user-queryable"}}},
    {.name = "service with auto startup and texts",
     .action = WinServiceAction{.target = "t", .name = "n", .display_name = "Shown", .description = "Does",
                                .startup = ServiceStartup::Auto},
     .table = "win_service_actions",
     .columns = {{"target", "t"}, {"name", "n"}, {"display_name", "Shown"}, {"description", "Does"},
                 {"startup", "auto"}, {"depends", ""}, {"permissions", ""}}},
    {.name = "service with a startup outside the enumeration",
     .action = WinServiceAction{.target = "t", .name = "n", .startup = static_cast<ServiceStartup>(9)},
     .table = "win_service_actions",
     .columns = {{"target", "t"}, {"name", "n"}, {"display_name", ""}, {"description", ""}, {"startup", "disabled"},
                 {"depends", ""}, {"permissions", ""}}},
    {.name = "service whose texts are null",
     .action = WinServiceAction{},
     .table = "win_service_actions",
     .columns = {{"target", ""}, {"name", ""}, {"display_name", ""}, {"description", ""}, {"startup", "disabled"},
                 {"depends", ""}, {"permissions", ""}}},
    {.name = "start menu shortcut with empty texts",
     .action = WinStartMenuShortcutAction{.target = "InstallDirectory/a.exe", .folder = "", .name = "", .icon = "",
                                          .icon_id = -3},
     .table = "win_startmenu_shortcut_actions",
     .columns = {{"target", "InstallDirectory/a.exe"}, {"folder", "NULL"}, {"icon", "NULL"}, {"icon_id", "0"},
                 {"name", "NULL"}}},
    {.name = "start menu shortcut with every text",
     .action = WinStartMenuShortcutAction{.target = "t", .folder = "Vendor", .name = "App", .icon = "i.ico",
                                          .icon_id = 2},
     .table = "win_startmenu_shortcut_actions",
     .columns = {{"target", "t"}, {"folder", "Vendor"}, {"icon", "i.ico"}, {"icon_id", "2"}, {"name", "App"}}},
    {.name = "desktop shortcut with index 0 and no name",
     .action = WinDesktopShortcutAction{.target = "t", .icon = "i.ico"},
     .table = "win_desktop_shortcut_actions",
     .columns = {{"target", "t"}, {"icon", "i.ico"}, {"icon_id", "0"}, {"name", "NULL"}}},
    {.name = "set-event for uninstall with a negative wait",
     .action = WinSetEventAction{.name = "Global\\Ready", .wait_ms = -5, .stage = ActionStage::Uninstall},
     .table = "win_set_event_actions",
     .columns = {{"name", "Global\\Ready"}, {"wait_ms", "-5"}, {"stage", "uninstall"}}},
    {.name = "set-event with a stage outside the enumeration",
     .action = WinSetEventAction{.name = "e", .stage = static_cast<ActionStage>(5)},
     .table = "win_set_event_actions",
     .columns = {{"name", "e"}, {"wait_ms", "0"}, {"stage", "all"}}},
    {.name = "special directory",
     .action = SpecialDirectoryAction{.path = "WindowsProgramData/Vendor", .user_writable = true},
     .table = "special_directory_actions",
     .columns = {{"path", "WindowsProgramData/Vendor"}, {"user_writable", "1"}, {"remove", "0"}}},
    {.name = "program run with empty lists",
     .action = RunExecutableAction{.path = "InstallDirectory/setup.exe"},
     .table = "run_executable_actions",
     .columns = {{"path", "InstallDirectory/setup.exe"}, {"install_args", "[]"}, {"uninstall_args", "[]"},
                 {"success_exit_codes", "[]"}, {"check_args", "[]"}}},
    {.name = "program run with escaped arguments",
     .action = RunExecutableAction{.path = "p", .install_args = {"-a", "x \"y\""}, .uninstall_args = {"/u"},
                                   .check_args = {"--check"}, .success_exit_codes = {0, 3010}},
     .table = "run_executable_actions",
     .columns = {{"path", "p"}, {"install_args", R"(["-a","x \"y\""])"}, {"uninstall_args", R"(["/u"])"},
                 {"success_exit_codes", "[0,3010]"}, {"check_args", R"(["--check"])"}}},
    {.name = "debug message",
     .action = DebugMessageAction{.text = "hello, world"},
     .table = "debug_message_actions",
     .columns = {{"text", "hello, world"}}},
};

// Lets GoogleTest show a case by its name alone in failure output instead of dumping the struct's
// bytes.
void PrintTo(const EncodingCase& c, std::ostream* out)
{
    *out << c.name;
}

// Fixture shared by the parameterised suite and, through ActionRows, by the plain tests; registry
// and db come from RegistryTest.
class ActionRowEncoding : public zentor::testing::RegistryTest, public ::testing::WithParamInterface<EncodingCase> {
protected:
    // Registers a sample installed package and returns its id; a failed registration records a
    // test failure and yields 0, so the test still reaches its own checks.
    int registerPackage(const QString& name)
    {
        const auto id = registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage(name));
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    // Stores the action through its table's handle; the ids the insert gave.
    std::vector<int> store(int packageId, const Action& action)
    {
        // std::visit picks the record's concrete type, and ActionRowOf maps it to its row type;
        // the single row built by actionRow is inserted, and &Row::action_id asks insert for the
        // generated ids, so a successful store returns one id and the refused insert in
        // RowWithoutItsPackageIsNotStored returns none.
        return std::visit(
            [&](const auto& record) {
                using Row = ActionRowOf<std::decay_t<decltype(record)>>;
                return registry.actionsTable<Row>().insert({actionRow(packageId, record)}, {}, &Row::action_id);
            },
            action);
    }

    // Reads the row back through the same handle and the record's reader.
    bool readsBackAs(int actionId, int packageId, const Action& action)
    {
        return std::visit(
            [&](const auto& record) {
                using Row = ActionRowOf<std::decay_t<decltype(record)>>;
                // Selects by action_id through the same table handle the insert used, so the
                // reader under test is the one the registry itself uses.
                const std::vector<Row> rows = registry.actionsTable<Row>().select(
                    dovrel4::repo::GenericSpecification({QStringLiteral("action_id"), actionId}));
                // actionRow cannot know the id the insert generated, so it is set before
                // comparing; the whole row must match, not only the action's own fields.
                Row expected = actionRow(packageId, record);
                expected.action_id = actionId;
                return rows.size() == 1 && rows.front() == expected;
            },
            action);
    }

    StoredColumns storedColumns(const QString& table, int actionId)
    {
        // Reads the row with plain SQL past the table handle, so the test sees exactly what the
        // encoding wrote; the table name is quoted as an identifier.
        QSqlQuery query = db.exec(QStringLiteral("select * from \"%1\" where action_id = %2").arg(table).arg(actionId));
        StoredColumns columns;
        // With no row the map stays empty, and the comparison in the test fails instead of reading
        // a missing record.
        if (!query.next())
            return columns;
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            columns[record.fieldName(i)] = query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString();
        return columns;
    }
};

// Runs once per encoding case and checks both directions: the raw columns must match the case
// exactly, and the read-back row must equal the row the writer built.
TEST_P(ActionRowEncoding, StoresEachFieldInItsColumnAndReadsBackTheSameRow)
{
    const EncodingCase& c = GetParam();
    const int packageId = registerPackage("pkg");

    // store must report exactly one id, since the columns are then looked up by it.
    const std::vector<int> ids = store(packageId, c.action);
    ASSERT_EQ(ids.size(), 1u);

    // The cases list every column but the two ids, which are known only after the insert, so they
    // are added here before the whole-map comparison.
    StoredColumns expected = c.columns;
    expected["action_id"] = QString::number(ids.front());
    expected["package_id"] = QString::number(packageId);
    EXPECT_EQ(storedColumns(QString::fromLatin1(c.table), ids.front()), expected);
    EXPECT_TRUE(readsBackAs(ids.front(), packageId, c.action));
}

// Instantiates one test per entry of encodingCases; test::caseName supplies each instance's name.
INSTANTIATE_TEST_SUITE_P(Kinds, ActionRowEncoding, ::testing::ValuesIn(encodingCases), test::caseName);

// Reuses the fixture's helpers for tests that take no parameter.
class ActionRows : public ActionRowEncoding {};

TEST_F(ActionRows, TwoActionsOfOneKindGetTheirOwnRowsOfTheSamePackage)
{
    const int packageId = registerPackage("pkg");
    // Both rows share kind and package, so only the generated id tells them apart.
    const std::vector<int> first = store(packageId, DebugMessageAction{.text = "one"});
    const std::vector<int> second = store(packageId, DebugMessageAction{.text = "two"});
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Ids rise with insertion order, and the select below is expected to return the rows in that
    // same order.
    EXPECT_LT(first.front(), second.front());

    const auto rows = registry.actionsTable<DebugMessageActionRow>().select(
        dovrel4::repo::GenericSpecification({QStringLiteral("package_id"), packageId}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "one");
    EXPECT_EQ(rows[1].text, "two");
}

TEST_F(ActionRows, DeletingThePackageTakesItsRowsAlong)
{
    const int packageId = registerPackage("pkg");
    ASSERT_EQ(store(packageId, WinDriverAction{.inf = "x.inf"}).size(), 1u);
    // deletePackage is expected to give an empty optional here, and the driver row must be gone
    // along with its package.
    ASSERT_FALSE(registry.deletePackage(packageId).has_value());
    EXPECT_EQ(db.count("win_driver_actions"), 0);
}

TEST_F(ActionRows, RowWithoutItsPackageIsNotStored)
{
    // Captures the messages logged while the insert is refused.
    MessageCapture capture;
    // This test registers no package, so the insert for id 4711 is refused, no id comes back and
    // the table stays empty.
    EXPECT_TRUE(store(4711, WinDriverAction{.inf = "x.inf"}).empty());
    EXPECT_EQ(db.count("win_driver_actions"), 0);
}

TEST_F(ActionRows, ColumnMapLeavesOutOnlyTheNamedIntegerColumn)
{
    const WinSetEventActionRow row{.action_id = 3, .package_id = 4, .name = "e", .wait_ms = 5, .stage = "all"};
    // With nullptr no column is left out; the expected key lists are in alphabetical order, not
    // field order.
    EXPECT_EQ(columnMap(row, nullptr).keys(),
              QStringList({"action_id", "name", "package_id", "stage", "wait_ms"}));
    EXPECT_EQ(columnMap(row, &WinSetEventActionRow::action_id).keys(),
              QStringList({"name", "package_id", "stage", "wait_ms"}));
    // wait_ms is an ordinary integer, not the id, yet naming it drops it just the same.
    EXPECT_EQ(columnMap(row, &WinSetEventActionRow::wait_ms).keys(),
              QStringList({"action_id", "name", "package_id", "stage"}));
}

// A kind's description names its table and every column of it, no more: a
// row is written and read whole, whatever the order of the fields.
TEST_F(ActionRows, EachKindDescribesExactlyTheColumnsOfItsTable)
{
    // forEachActionKind hands the lambda each record type as a std::type_identity, so no record
    // has to be built.
    forEachActionKind([&]<class Record>(std::type_identity<Record>) {
        const QString table = QString::fromLatin1(ActionKind<Record>::names.table);
        QStringList described;
        // The null row pointer only selects the row type; the callback collects each described
        // column name and ignores the second argument.
        rowColumns(static_cast<const ActionRowOf<Record>*>(nullptr),
                   [&described](const QString& name, auto) { described << name; });
        QStringList stored;
        QSqlQuery columns = db.exec(QStringLiteral("pragma table_info(\"%1\")").arg(table));
        while (columns.next())
            stored << columns.value(1).toString();
        // Both lists are sorted so that only the set of names counts, not their order.
        described.sort();
        stored.sort();
        // An empty schema list means the named table is missing, which is reported on its own with
        // the table name.
        EXPECT_FALSE(stored.isEmpty()) << table.toStdString();
        EXPECT_EQ(described, stored) << table.toStdString();
    });
}

// Rows that the writer never produces, read through the record readers.
TEST_F(ActionRows, RowLackingARequiredValueDoesNotFit)
{
    // Each select builds one row shaped like a debug-message row, and fits says whether readRow
    // should accept it.
    const struct {
        const char* select;
        bool fits;
    } cases[] = {
        {.select = "select 1 as action_id, 2 as package_id, 't' as text", .fits = true},
        {.select = "select 1 as action_id, 2 as package_id, null as text", .fits = false},
        {.select = "select 1 as action_id, 2 as package_id", .fits = false},
        {.select = "select 1 as action_id, 'two' as package_id, 't' as text", .fits = false},
        {.select = "select null as action_id, 2 as package_id, 't' as text", .fits = false},
    };
    for (const auto& c : cases) {
        QSqlQuery query = db.exec(QString::fromLatin1(c.select));
        ASSERT_TRUE(query.next());
        DebugMessageActionRow row;
        // RowView reads the query's current row, which the ASSERT above has moved onto.
        EXPECT_EQ(readRow(dovrel4::repo::RowView(query), row), c.fits) << c.select;
    }
}

TEST_F(ActionRows, NullOrUnreadableOptionalColumnsLeaveTheirMembersEmpty)
{
    // folder, icon and name are null, and icon_id holds text that is not a number; each of these
    // optional members becomes std::nullopt, and readRow still accepts the row.
    QSqlQuery query = db.exec(QStringLiteral(
        "select 1 as action_id, 2 as package_id, 't' as target, null as folder, null as icon,"
        " 'big' as icon_id, null as name"));
    ASSERT_TRUE(query.next());
    WinStartMenuShortcutActionRow row;
    ASSERT_TRUE(readRow(dovrel4::repo::RowView(query), row));
    EXPECT_EQ(row.target, "t");
    EXPECT_EQ(row.folder, std::nullopt);
    EXPECT_EQ(row.icon_id, std::nullopt);
    EXPECT_EQ(row.name, std::nullopt);
}

TEST_F(ActionRows, SelectSkipsARowThatDoesNotFitAndKeepsTheOthers)
{
    const int packageId = registerPackage("pkg");
    // SQLite keeps a text in an integer column as it is.
    db.exec(QStringLiteral("insert into win_driver_actions (package_id, inf, reboot_required)"
                           " values (%1, 'bad.inf', 'yes'), (%1, 'good.inf', 1)")
                .arg(packageId));

    // SQLite keeps 'yes' as text, so that row cannot be read as the integer flag; select drops it,
    // logs one warning and still returns the good row.
    MessageCapture capture;
    const auto rows = registry.actionsTable<WinDriverActionRow>().select(
        dovrel4::repo::GenericSpecification({QStringLiteral("package_id"), packageId}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().inf, "good.inf");
    EXPECT_EQ(rows.front().reboot_required, 1);
    EXPECT_EQ(capture.texts(QtWarningMsg).size(), 1);
}

} // namespace
} // namespace zentor::registry
