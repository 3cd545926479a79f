/*
 * Parses one JSON object of each action kind and compares the result with a record built by hand,
 * first one object at a time, then all objects in one array to check their order. Each expected
 * record starts from its type's default value and sets only what the object gives, so the fields
 * it leaves alone also check the parser's defaults. Several cases feed values of the wrong type or
 * shape to pin down what the parser makes of them.
 */
#include "parse_helpers.h"

#include <gtest/gtest.h>

namespace zentor::actparser::test {
namespace {

using namespace zentor::types;

// object is the JSON text of one action; expected is the Action variant it must become.
struct KindCase {
    const char* object;
    Action expected;
};

// Default-constructs a Record, lets fill set its fields, and returns it converted to an Action;
// the auto& lambdas receive the concrete record type.
template <typename Record, typename Fill>
Action record(Fill fill)
{
    Record value;
    fill(value);
    return value;
}

std::vector<KindCase> kindCases()
{
    // The list is rebuilt on each call, so the two tests below each get their own copy.
    return {
        {.object = R"({"action": "debug-message", "text": "x"})",
         .expected = record<DebugMessageAction>([](auto& a) { a.text = "x"; })},
        {.object = R"({"action": "mac-package", "package-path": "p.pkg", "uninstall-script-path": "u.sh"})",
         .expected = record<MacPackageAction>([](auto& a) {
                         a.package_path = "p.pkg";
                         a.uninstall_script_path = "u.sh";
                     })},
        {.object = R"({"action": "mac-package", "package-path": "p", "uninstall-script-path": "u", "target": "/V",
             "reboot-required": true})",
         .expected = record<MacPackageAction>([](auto& a) {
                         a.package_path = "p";
                         a.uninstall_script_path = "u";
                         a.target = "/V";
                         a.reboot_required = true;
                     })},
        {.object = R"({"action": "mac-service", "launchd-label": "l", "target": "t", "type": "launch_daemon",
             "keep-alive": {"crashed": true, "always": false}, "stdout-path": "o", "stderr-path": "e",
             "run-at-load": true, "arguments": ["-a", 7], "bootout-on-uninstall": false,
             "process-type": "Adaptive"})",
         .expected = record<MacServiceAction>([](auto& a) {
                         a.launchd_label = "l";
                         a.target = "t";
                         // The number 7 in the arguments array comes out as an empty string.
                         a.arguments = QStringList{"-a", ""};
                         a.type = "launch_daemon";
                         a.process_type = "Adaptive";
                         // keep-alive is kept as compact JSON text with its keys sorted, "always"
                         // before "crashed", whatever order the file used.
                         a.keep_alive = R"({"always":false,"crashed":true})";
                         a.run_at_load = true;
                         a.stdout_path = "o";
                         a.stderr_path = "e";
                         a.bootout_on_uninstall = false;
                     })},
        {.object = R"({"action": "win-driver", "inf": "d.inf", "temp-stop-svc": ["a"], "stop-svc": ["b"],
             "reboot-required": true})",
         .expected = record<WinDriverAction>([](auto& a) {
                         a.inf = "d.inf";
                         a.temp_stop_svc = QStringList{"a"};
                         a.stop_svc = QStringList{"b"};
                         a.reboot_required = true;
                     })},
        {.object =
             R"({"action": "win-registry", "entry": "HKLM/Soft", "key": "k", "value": "42", "type": "REG_DWORD"})",
         .expected = record<WinRegistryAction>([](auto& a) {
                         a.entry = "HKLM/Soft";
                         a.key = "k";
                         // A REG_DWORD value given as the string "42" becomes the number 42.
                         a.value = quint32{42};
                     })},
        {.object = R"({"action": "win-registry", "entry": "e", "key": "k", "value": "many", "type": "REG_DWORD",
             "overwrite": true, "remove": false})",
         .expected = record<WinRegistryAction>([](auto& a) {
                         a.entry = "e";
                         a.key = "k";
                         // A string that is not a number gives 0 rather than an error.
                         a.value = quint32{0};
                         a.overwrite = true;
                         a.remove = false;
                     })},
        {.object = R"({"action": "win-registry", "entry": "e", "key": "k", "value": 5000000000, "type": "REG_QWORD"})",
         .expected = record<WinRegistryAction>([](auto& a) {
                         a.entry = "e";
                         a.key = "k";
                         // A number above the 32-bit range is kept whole as a quint64 for
                         // REG_QWORD.
                         a.value = quint64{5000000000};
                     })},
        {.object = R"({"action": "win-registry", "entry": "e", "key": "k", "value": 3, "type": "REG_SZ"})",
         .expected = record<WinRegistryAction>([](auto& a) {
                         a.entry = "e";
                         a.key = "k";
                         // A number under REG_SZ gives an empty string, not the number's text.
                         a.value = QString();
                     })},
        {.object = R"({"action": "win-service", "target": "s.exe", "name": "svc", "display-name": "Svc",
             "description": "d", "startup": "auto", "depends": ["rpc"],
             "permissions": ["user-startable", "user-queryable", "user-startable"]})",
         .expected = record<WinServiceAction>([](auto& a) {
                         a.target = "s.exe";
                         a.name = "svc";
                         a.display_name = "Svc";
                         a.description = "d";
                         a.startup = ServiceStartup::Auto;
                         a.depends = QStringList{"rpc"};
                         // The repeated permission is kept, in file order.
                         a.permissions = {ServicePermission::UserStartable, ServicePermission::UserQueryable,
                                          ServicePermission::UserStartable};
                     })},
        {.object = R"({"action": "win-sm-shortcut", "target": "t", "folder": "f", "name": "n", "icon": "i",
             "icon-id": 2})",
         .expected = record<WinStartMenuShortcutAction>([](auto& a) {
                         a.target = "t";
                         a.folder = "f";
                         a.name = "n";
                         a.icon = "i";
                         // An integral icon-id is read here; in the next case icon-id 1.5 leaves
                         // the desktop shortcut with only its target set.
                         a.icon_id = 2;
                     })},
        {.object = R"({"action": "win-desktop-shortcut", "target": "t", "icon-id": 1.5})",
         .expected = record<WinDesktopShortcutAction>([](auto& a) { a.target = "t"; })},
        {.object = R"({"action": "win-set-event", "name": "ev", "stage": "uninstall", "wait_ms": 250})",
         .expected = record<WinSetEventAction>([](auto& a) {
                         a.name = "ev";
                         a.stage = ActionStage::Uninstall;
                         // This kind's key is wait_ms with an underscore, unlike the hyphenated
                         // keys of the other kinds.
                         a.wait_ms = 250;
                     })},
        {.object = R"({"action": "special-directory", "path": "WindowsProgramData/x", "user-writable": true})",
         .expected = record<SpecialDirectoryAction>([](auto& a) {
                         a.path = "WindowsProgramData/x";
                         a.user_writable = true;
                     })},
        {.object =
             R"({"action": "run-executable", "path": "setup.exe", "install-args": ["/i", 7], "uninstall-args": [],
             "check-args": ["/c"], "success-exit-codes": [0, 3010, 1.5]})",
         .expected = record<RunExecutableAction>([](auto& a) {
                         a.path = "setup.exe";
                         // The non-string 7 becomes an empty string, and the empty uninstall-args
                         // equals the default, so it is left unset.
                         a.install_args = QStringList{"/i", ""};
                         a.check_args = QStringList{"/c"};
                         // The non-integral 1.5 among the exit codes becomes 0.
                         a.success_exit_codes = {0, 3010, 0};
                     })},
    };
}

TEST(ActionKinds, EachKindReadsItsKeysAndKeepsDefaultsForAbsentOnes)
{
    for (const auto& c : kindCases()) {
        SCOPED_TRACE(c.object);
        // Each object is wrapped in a one-element array, since the parser's root item must be an
        // array.
        const auto result = parse(QByteArray("[") + c.object + "]");
        ASSERT_TRUE(result) << messages(result).join('\n').toStdString();
        ASSERT_EQ(result->size(), 1u);
        // The variant index is compared first, so a wrong kind fails here on its own before ==
        // compares the fields.
        EXPECT_EQ(result->front().index(), c.expected.index());
        EXPECT_TRUE(result->front() == c.expected);
    }
}

TEST(ActionKinds, ActionsComeOutInFileOrder)
{
    QByteArray json = "[";
    for (const auto& c : kindCases())
        json += QByteArray(c.object) + ",";
    // chop removes the comma left after the last object.
    json.chop(1);
    json += "]";
    const auto result = parse(json);
    ASSERT_TRUE(result);
    const auto cases = kindCases();
    // One action per object, and each must sit at the same position as its object in the text.
    ASSERT_EQ(result->size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE((*result)[i] == cases[i].expected) << i;
}

} // namespace
} // namespace zentor::actparser::test
