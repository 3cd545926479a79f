/*
 * Tests loadPackageActions and its helpers against a registry database. Each test inserts rows
 * into the per-kind action tables for a package that the fixture installs, then loads them and
 * compares the resulting Action values, the captured log messages and their order. The tests cover
 * replacement of the InstallDirectory placeholder and refusal of paths that lead out of the
 * installation, both by their text and through symbolic links. They also cover the later recheck
 * by actionPathStaysInInstallation, registry values read by type, JSON lists, fallbacks for
 * unreadable words and NULLs, the order of kinds, and a load that fails on an unreadable table.
 */
#include "act/action_loading.h"
#include "act/action_paths.h"
#include "action_label.h"
#include "action_recorder.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "registry_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace zentor::util {
namespace {

using namespace types;

class ActionLoading : public testing::RegistryTest {
protected:
    // Installs the package "suite" once per test and keeps its id, so every row stored through
    // store belongs to it.
    ActionLoading() : packageId(testing::ActionRecorder(registry).installPackage("suite")) {}

    // Inserts one row of stored text for the package.
    void store(const QString& table, const QString& columns, const QString& values)
    {
        // The values are pasted into the SQL text as they stand, so callers quote strings
        // themselves and may pass NULL or bare numbers. package_id comes first, matching the
        // column list.
        db.exec(QStringLiteral("insert into %1(package_id, %2) values(%3, %4)")
                    .arg(table, columns)
                    .arg(packageId)
                    .arg(values));
    }

    std::vector<StoredAction> load(const QString& installDirectory = "/opt/suite")
    {
        const LoadedActions loaded = loadPackageActions(registry, installDirectory, packageId);
        // A failed load fails the test but still returns an empty vector, so the test goes on.
        // FailsWhenATableCannotBeRead calls the loader directly because it expects the failure.
        EXPECT_TRUE(loaded.has_value());
        return loaded.value_or(std::vector<StoredAction>{});
    }

    // The one loaded action, or nothing when the row was refused.
    std::optional<Action> loadOne(const QString& installDirectory = "/opt/suite")
    {
        const std::vector<StoredAction> actions = load(installDirectory);
        // The tests empty a table before storing into it, so more than one action here means a row
        // from an earlier case was left behind.
        EXPECT_LE(actions.size(), 1u);
        return actions.empty() ? std::nullopt : std::optional<Action>(actions.front().action);
    }

    int packageId;
};

// The placeholder is replaced as it stands; a path without it, or that
// leaves the installation directory once cleaned, is refused with the kind's
// message and the row is left out.
TEST_F(ActionLoading, PutsTheInstallationDirectoryIntoPathsOrRefusesTheRow)
{
    // The placeholder is replaced as text without cleaning: "/opt/suite/" with "/drv/x.inf" gives
    // "//", and "a/../drv" is kept because once cleaned it still lies inside. "drv/../../suite2/x"
    // cleans to "/opt/suite2/x", which begins with the text "/opt/suite" yet is refused, so whole
    // components are compared. A lowercase placeholder, an absolute path and
    // "InstallDirectoryX.exe" lack the placeholder as a component of its own. "InstallDirectory"
    // alone names the installation itself and is refused.
    const struct {
        QString installDirectory;
        QString stored;
        std::optional<QString> path;
    } paths[] = {
        {.installDirectory = "/opt/suite", .stored = "InstallDirectory/drv/x.inf", .path = "/opt/suite/drv/x.inf"},
        {.installDirectory = "/opt/suite/", .stored = "InstallDirectory/drv/x.inf", .path = "/opt/suite//drv/x.inf"},
        {.installDirectory = "/opt/suite", .stored = "InstallDirectory/a/../drv/x.inf",
         .path = "/opt/suite/a/../drv/x.inf"},
        {.installDirectory = "/opt/suite", .stored = "installdirectory/drv/x.inf", .path = std::nullopt},
        {.installDirectory = "/opt/suite", .stored = "/opt/suite/drv/x.inf", .path = std::nullopt},
        {.installDirectory = "/opt/suite", .stored = "InstallDirectoryX.exe", .path = std::nullopt},
        {.installDirectory = "/opt/suite", .stored = "InstallDirectory/../../usr/bin/x", .path = std::nullopt},
        {.installDirectory = "/opt/suite", .stored = "InstallDirectory/drv/../../suite2/x", .path = std::nullopt},
        {.installDirectory = "/opt/suite", .stored = "InstallDirectory", .path = std::nullopt},
        {.installDirectory = "/opt/suite", .stored = "InstallDirectory/", .path = std::nullopt},
    };
    // otherValues fills the columns before the path and ends with ", ", so the path is always the
    // last value. The refusal texts are compared verbatim against the loader's messages.
    const struct {
        QString table;
        QString columns;
        QString otherValues;
        QString refusal;
        std::function<QString(const Action&)> path;
    } kinds[] = {
        {.table = "win_driver_actions", .columns = "inf", .otherValues = "",
         .refusal = "A driver action references a file ouside the install directory:",
         .path = [](const Action& a) { return std::get<WinDriverAction>(a).inf; }},
        {.table = "win_service_actions", .columns = "name, target", .otherValues = "'svc', ",
         .refusal = "A service action references a file ouside the install directory:",
         .path = [](const Action& a) { return std::get<WinServiceAction>(a).target; }},
        {.table = "win_startmenu_shortcut_actions", .columns = "target", .otherValues = "",
         .refusal = "A shortcut action references a file ouside the install directory:",
         .path = [](const Action& a) { return std::get<WinStartMenuShortcutAction>(a).target; }},
        {.table = "win_desktop_shortcut_actions", .columns = "target", .otherValues = "",
         .refusal = "A shortcut action references a file ouside the install directory:",
         .path = [](const Action& a) { return std::get<WinDesktopShortcutAction>(a).target; }},
        {.table = "run_executable_actions", .columns = "install_args, uninstall_args, path",
         .otherValues = "'[]', '[]', ",
         .refusal = "Run executable action references a file ouside the install directory:",
         .path = [](const Action& a) { return std::get<RunExecutableAction>(a).path; }},
    };
    for (const auto& kind : kinds) {
        for (const auto& each : paths) {
            SCOPED_TRACE((kind.table + " " + each.installDirectory + " " + each.stored).toStdString());
            // Clearing before each store keeps loadOne to at most one row.
            db.exec("delete from " + kind.table);
            store(kind.table, kind.columns, kind.otherValues + "'" + each.stored + "'");
            // Created before the load so that it captures the loader's messages. The expected
            // refusal quotes the stored text, not the replaced path.
            const MessageCapture messages;
            const std::optional<Action> action = loadOne(each.installDirectory);
            ASSERT_EQ(action.has_value(), each.path.has_value());
            if (action)
                EXPECT_EQ(kind.path(*action), *each.path);
            else
                EXPECT_TRUE(messages.contains(QtCriticalMsg, kind.refusal + " \"" + each.stored + "\""))
                    << messages.texts().join("\n").toStdString();
        }
        // Loads read every table, so a row left here would be a second action in the next kind's
        // cases.
        db.exec("delete from " + kind.table);
    }
}

// Links decide where a path leads: followed at load, and again right before
// the action is used, since a link may have changed in between.
TEST_F(ActionLoading, RefusesPathsThatLinksLeadOutOfTheInstallation)
{
    QTemporaryDir base;
    const QString install = base.filePath("install");
    ASSERT_TRUE(QDir().mkpath(install + "/bin"));
    ASSERT_TRUE(QDir().mkpath(base.filePath("outside")));
    // "cur" points back at the installation itself, "out" points at a sibling folder outside it,
    // and "tools" is a relative link to bin.
    ASSERT_TRUE(QFile::link(".", install + "/cur"));
    ASSERT_TRUE(QFile::link(base.filePath("outside"), install + "/out"));
    ASSERT_TRUE(QFile::link("bin", install + "/tools"));
    // "cur/cur/../outside/x" cleans as text to "install/cur/outside/x", which looks inside.
    // Followed through the links it is install, install, base, then "base/outside/x", so it is
    // refused only because the links are followed. "cur" alone resolves to the installation itself
    // and is refused too.
    const struct {
        QString stored;
        bool loaded;
    } cases[] = {
        {.stored = "InstallDirectory/cur/cur/bin/x", .loaded = true},
        {.stored = "InstallDirectory/tools/x", .loaded = true},
        {.stored = "InstallDirectory/cur/cur/../outside/x", .loaded = false},
        {.stored = "InstallDirectory/out/x", .loaded = false},
        {.stored = "InstallDirectory/cur", .loaded = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.stored.toStdString());
        db.exec("delete from run_executable_actions");
        store("run_executable_actions", "install_args, uninstall_args, path", "'[]', '[]', '" + each.stored + "'");
        const MessageCapture messages;
        const std::optional<Action> action = loadOne(install);
        EXPECT_EQ(action.has_value(), each.loaded);
        if (!action) {
            EXPECT_TRUE(messages.contains(QtCriticalMsg, "Run executable action references a file ouside the install "
                                                         "directory: \"" + each.stored + "\""));
        }
    }

    // Loaded while "tools" led to bin; by the time it runs it leads out.
    db.exec("delete from run_executable_actions");
    store("run_executable_actions", "install_args, uninstall_args, path", "'[]', '[]', 'InstallDirectory/tools/x'");
    const std::optional<Action> action = loadOne(install);
    ASSERT_TRUE(action);
    // The recheck passes while "tools" still leads to bin.
    EXPECT_TRUE(act::actionPathStaysInInstallation(*action, install));
    ASSERT_TRUE(QFile::remove(install + "/tools"));
    // "tools" is retargeted after the load, so only a recheck made at use can notice it.
    ASSERT_TRUE(QFile::link(base.filePath("outside"), install + "/tools"));
    const MessageCapture messages;
    // The recheck refuses the stale action and logs the same critical message that the loader
    // uses.
    EXPECT_FALSE(act::actionPathStaysInInstallation(*action, install));
    EXPECT_TRUE(messages.contains(QtCriticalMsg, "Run executable action references a file ouside the install directory:"));
    // An action without a path always passes the recheck.
    EXPECT_TRUE(act::actionPathStaysInInstallation(DebugMessageAction{"no path"}, install));
}

TEST_F(ActionLoading, ReadsRegistryValuesByTheirType)
{
    // REG_DWORD keeps only decimal text that fits 32 bits: 4294967295 is kept, while 4294967296,
    // "-1", "" and "0x10" all give 0. REG_QWORD works the same way at 18446744073709551615. REG_SZ
    // replaces the placeholder and turns '/' into '\', so "C:/Programs/Suite" with "/bin/a.dll"
    // gives "C:\Programs\Suite\bin\a.dll". REG_BINARY keeps the text. The type is matched by case,
    // so "reg_dword" gives the text "7".
    const struct {
        QString value;
        QString type;
        WinRegistryAction::Value expected;
    } cases[] = {
        {.value = "4294967295", .type = "REG_DWORD", .expected = quint32(4294967295u)},
        {.value = "4294967296", .type = "REG_DWORD", .expected = quint32(0)},
        {.value = "-1", .type = "REG_DWORD", .expected = quint32(0)},
        {.value = "", .type = "REG_DWORD", .expected = quint32(0)},
        {.value = "0x10", .type = "REG_DWORD", .expected = quint32(0)},
        {.value = "18446744073709551615", .type = "REG_QWORD", .expected = std::numeric_limits<quint64>::max()},
        {.value = "18446744073709551616", .type = "REG_QWORD", .expected = quint64(0)},
        {.value = "InstallDirectory/bin/a.dll", .type = "REG_SZ",
         .expected = QString("C:\\Programs\\Suite\\bin\\a.dll")},
        {.value = "C:/x", .type = "REG_SZ", .expected = QString("C:/x")},
        {.value = "", .type = "REG_SZ", .expected = QString("")},
        {.value = "InstallDirectory/bin/a.dll", .type = "REG_BINARY",
         .expected = QString("InstallDirectory/bin/a.dll")},
        {.value = "7", .type = "reg_dword", .expected = QString("7")},
    };
    for (const auto& each : cases)
        EXPECT_EQ(registryValueFromText("C:/Programs/Suite", each.value, each.type), each.expected)
            << each.value.toStdString() << " " << each.type.toStdString();

    // Through the loader, with the flags read as "not 0".
    store("win_registry_actions", "entry, key, value, type, overwrite, remove",
          "'HKLM/SOFTWARE/Suite', 'Path', 'InstallDirectory/bin', 'REG_SZ', 2, 0");
    // The overwrite value 2 reads as true. "/opt/suite" with "/bin" becomes "\opt\suite\bin"
    // through the REG_SZ conversion.
    const std::optional<Action> action = loadOne("/opt/suite");
    ASSERT_TRUE(action);
    EXPECT_EQ(std::get<WinRegistryAction>(*action),
              (WinRegistryAction{"HKLM/SOFTWARE/Suite", "Path", QString("\\opt\\suite\\bin"), true, false}));
}

TEST_F(ActionLoading, ReadsJsonListsWithFallbacks)
{
    // Each element keeps its position. A string element gives "" in the number list, and an
    // element that is not a string gives "" in the string list. 1.5, "3", 1e20 and null all give 0
    // as numbers. An object, text that is not JSON and empty text give empty lists.
    const struct {
        QString text;
        QStringList strings;
        QVector<int> numbers;
    } cases[] = {
        {.text = R"(["-a",5])", .strings = {"-a", ""}, .numbers = {0, 5}},
        {.text = R"([0,42,-1])", .strings = {"", "", ""}, .numbers = {0, 42, -1}},
        {.text = R"([1.5,"3",1e20,null])", .strings = {"", "3", "", ""}, .numbers = {0, 0, 0, 0}},
        {.text = R"(["a b","c\"d"])", .strings = {"a b", "c\"d"}, .numbers = {0, 0}},
        {.text = "[]", .strings = {}, .numbers = {}},
        {.text = R"({"a":1})", .strings = {}, .numbers = {}},
        {.text = "not json", .strings = {}, .numbers = {}},
        {.text = "", .strings = {}, .numbers = {}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(stringListFromJson(each.text), each.strings) << each.text.toStdString();
        EXPECT_EQ(intVectorFromJson(each.text), each.numbers) << each.text.toStdString();
    }
}

// Unknown words and NULLs take their fallbacks and never refuse a row.
TEST_F(ActionLoading, FallsBackForWordsAndNullsItCannotRead)
{
    // 'Auto' is not matched but 'auto' is; the unmatched word falls back to Disabled. An absent
    // depends gives {""}, and 'a,,b' keeps its empty middle entry, while permissions drop the
    // empty and unknown words. A stage of '' gives All. NULLs give "" and 0. The desktop icon and
    // the special directory path keep their text unreplaced.
    const struct {
        QString table;
        QString columns;
        QString values;
        Action expected;
    } cases[] = {
        {.table = "win_service_actions", .columns = "target, name, startup",
         .values = "'InstallDirectory/s.exe', 'svc', 'Auto'",
         .expected = WinServiceAction{"/opt/suite/s.exe", "svc", "", "", ServiceStartup::Disabled, {""}, {}}},
        {.table = "win_service_actions",
         .columns = "target, name, display_name, description, startup, depends, permissions",
         .values = "'InstallDirectory/s.exe', 'svc', 'Service', 'Does it', 'auto', 'a,,b', "
                   "'user-startable,,bogus,user-stoppable'",
         .expected =
             WinServiceAction{"/opt/suite/s.exe", "svc", "Service", "Does it", ServiceStartup::Auto, {"a", "", "b"},
                              {ServicePermission::UserStartable, ServicePermission::UserStoppable}}},
        {.table = "win_set_event_actions", .columns = "name, wait_ms, stage", .values = "'ev', 20000, ''",
         .expected = WinSetEventAction{"ev", 20000, ActionStage::All}},
        {.table = "win_set_event_actions", .columns = "name, stage", .values = "'ev', 'uninstall'",
         .expected = WinSetEventAction{"ev", 0, ActionStage::Uninstall}},
        {.table = "run_executable_actions",
         .columns = "path, install_args, uninstall_args, success_exit_codes, check_args",
         .values = "'InstallDirectory/t', '[\"-a\",5]', '[]', '[0,42]', NULL",
         .expected = RunExecutableAction{"/opt/suite/t", {"-a", ""}, {}, {}, {0, 42}}},
        {.table = "win_startmenu_shortcut_actions", .columns = "target, folder, name, icon, icon_id",
         .values = "'InstallDirectory/t', NULL, NULL, NULL, NULL",
         .expected = WinStartMenuShortcutAction{"/opt/suite/t", "", "", "", 0}},
        {.table = "win_desktop_shortcut_actions", .columns = "target, name, icon, icon_id",
         .values = "'InstallDirectory/t', 'Tool', 'InstallDirectory/i.ico', 3",
         .expected = WinDesktopShortcutAction{"/opt/suite/t", "Tool", "InstallDirectory/i.ico", 3}},
        {.table = "special_directory_actions", .columns = "path, user_writable, remove",
         .values = "'WindowsProgramData/Vendor/Data', 1, 0",
         .expected = SpecialDirectoryAction{"WindowsProgramData/Vendor/Data", true, false}},
        {.table = "win_driver_actions", .columns = "inf, reboot_required", .values = "'InstallDirectory/x.inf', 1",
         .expected = WinDriverAction{"/opt/suite/x.inf", {}, {}, true}},
        {.table = "debug_message_actions", .columns = "text", .values = "''", .expected = DebugMessageAction{""}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.values.toStdString());
        store(each.table, each.columns, each.values);
        const std::optional<Action> action = loadOne();
        EXPECT_EQ(action, std::optional<Action>(each.expected));
        // Emptied after each case so the next case's loadOne sees only its own row.
        db.exec("delete from " + each.table);
    }
}

// Kinds come in a fixed order whatever the order of recording; within a
// kind, the order of recording. macOS rows are never loaded.
TEST_F(ActionLoading, ListsKindsInTheirOrderAndRowsInRecordingOrder)
{
    store("mac_service_actions", "launchd_label, target", "'com.suite', '/x'");
    store("mac_package_actions", "package_path, uninstall_script_path", "'a.pkg', 'u.sh'");
    // Rows of the mac tables alone give an empty list.
    EXPECT_TRUE(load().empty());

    store("debug_message_actions", "text", "'message'");
    store("run_executable_actions", "path, install_args, uninstall_args", "'InstallDirectory/p', '[]', '[]'");
    store("special_directory_actions", "path", "'WindowsProgramData/d'");
    store("win_set_event_actions", "name", "'event'");
    store("win_registry_actions", "entry, key, value, type", "'HKLM/S', 'value', '1', 'REG_DWORD'");
    store("win_desktop_shortcut_actions", "target, name", "'InstallDirectory/p', 'desktop'");
    store("win_startmenu_shortcut_actions", "target, name", "'InstallDirectory/p', 'startmenu'");
    store("win_service_actions", "target, name", "'InstallDirectory/s', 'service'");
    store("win_driver_actions", "inf", "'InstallDirectory/second.inf'");
    // Stored second before first; the expected labels keep that order, so rows within a kind are
    // not sorted by their text.
    store("win_driver_actions", "inf", "'InstallDirectory/first.inf'");
    // Another package's rows stay out.
    const int other = testing::ActionRecorder(registry).installPackage("other");
    db.exec(QStringLiteral("insert into debug_message_actions(package_id, text) values(%1, 'other')").arg(other));

    QStringList labels;
    QVector<int> ids;
    for (const StoredAction& stored : load()) {
        labels.append(testing::actionLabel(stored.action));
        ids.append(stored.actionId);
    }
    EXPECT_EQ(labels, (QStringList{"win-driver:second.inf", "win-driver:first.inf", "win-service:service",
                                   "win-sm-shortcut:startmenu", "win-desktop-shortcut:desktop", "win-registry:value",
                                   "win-set-event:event", "special-directory:WindowsProgramData/d",
                                   "run-executable:p", "debug-message:message"}));
    // Action ids follow the order of recording. The last id is the debug message row's own
    // action_id.
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_EQ(db.scalar("select action_id from debug_message_actions where text = 'message'")->toInt(), ids.last());
}

// A row that lacks a value the record needs is logged and left out; the
// other rows load.
TEST_F(ActionLoading, LeavesOutRowsItCannotRead)
{
    // 'yes' cannot be read as the flag, so this row is dropped and the next one loads.
    store("win_driver_actions", "inf, reboot_required", "'InstallDirectory/bad.inf', 'yes'");
    store("win_driver_actions", "inf, reboot_required", "'InstallDirectory/good.inf', 0");
    db.exec("drop table debug_message_actions");
    // Recreated as a plain table whose text column takes NULL, so the unreadable row can be
    // stored.
    db.exec("create table debug_message_actions(action_id integer primary key, package_id integer, text text)");
    store("debug_message_actions", "text", "NULL");
    store("debug_message_actions", "text", "'kept'");

    const MessageCapture messages;
    QStringList labels;
    for (const StoredAction& stored : load())
        labels.append(testing::actionLabel(stored.action));
    EXPECT_EQ(labels, (QStringList{"win-driver:good.inf", "debug-message:kept"}));
    // One warning for each row that was left out.
    EXPECT_EQ(messages.texts(QtWarningMsg).size(), 2) << messages.texts().join("\n").toStdString();
}

// A table that cannot be read is no "no actions": the load fails.
TEST_F(ActionLoading, FailsWhenATableCannotBeRead)
{
    store("debug_message_actions", "text", "'message'");
    // With one table gone, the whole load fails, and the error names that table, even though other
    // tables hold rows.
    db.exec("drop table win_set_event_actions");
    const MessageCapture messages;
    const LoadedActions loaded = loadPackageActions(registry, "/opt/suite", packageId);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_TRUE(loaded.error().message.contains("win_set_event_actions")) << loaded.error().message.toStdString();
    EXPECT_FALSE(messages.texts(QtCriticalMsg).isEmpty());
}

// The system would get "<installation>/..", the folder above, for a path
// whose text lies inside: a path that a NUL would cut leads nowhere.
TEST(ActionPaths, APathThatANulWouldCutLeadsNowhere)
{
    QTemporaryDir folder;
    const QString installation = folder.filePath("install");
    ASSERT_TRUE(QDir().mkpath(installation + "/bin"));
    EXPECT_TRUE(act::leadsIntoInstallation(installation + "/bin/x", installation));
    // As text, "..\0x" is an ordinary name inside bin. Cut at the NUL, the path becomes
    // "install/bin/..", so any NUL makes the answer false.
    EXPECT_FALSE(act::leadsIntoInstallation(installation + "/bin/.." + QChar(0) + "x", installation));
    EXPECT_FALSE(act::leadsIntoInstallation(installation + "/bin/.." + QChar(0) + "/..", installation));
}

} // namespace
} // namespace zentor::util
