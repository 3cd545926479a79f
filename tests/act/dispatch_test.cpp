/*
 * Drives installAction, uninstallAction and checkAction through every action kind and checks
 * results, logged messages and visible effects. Each kind is installed, checked, uninstalled and
 * checked again, once without and once with the upgrade flag. Shell scripts written into a
 * ScriptDir serve as the programs. One appends its first argument to a log beside itself; another
 * exits with its first argument, so each case chooses its exit code.
 */
#include "act/action_dispatch.h"
#include "act/check_action.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "script_dir.h"
#include "winsim/named_event.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zentor::act {
namespace {

using namespace types;

// Every kind reaches the executors of its own row and its own check: an
// install puts it in effect, an uninstall with or without the upgrade flag
// takes it out again, and the kinds with a check see both.
TEST(ActionDispatch, EveryKindReachesItsOwnExecutorsAndCheck)
{
    const ScopedSystemRoot root;
    const testing::ScriptDir programs;
    // "$0" is the script's own path, so each run appends its first argument to "<program>.log",
    // which is read at the end of the test.
    const QString program = programs.write("program", "echo \"$1\" >> \"$0.log\"");
    const QString inf = programs.write("driver.inf", "[Version]");
    // The set-event case signals this event, so it must exist before the loop.
    const winsim::NamedEvent event = *winsim::NamedEvent::create("suite-event");

    // checkedAfterUninstall is false for the kinds whose effect the uninstall removes; the Mac
    // kinds are skipped, yet count as success and as checked. The driver case, built with its
    // fourth field true, is the only one whose result has true as its second member.
    const struct {
        Action action;
        ActionResult result;
        bool checkedAfterInstall;
        bool checkedAfterUninstall;
        QString message;
    } cases[] = {
        {.action = MacServiceAction{}, .result = {true, false}, .checkedAfterInstall = true,
         .checkedAfterUninstall = true,
         .message = "Skipping MacOS-only action \"struct zentor::types::MacServiceAction\""},
        {.action = MacPackageAction{}, .result = {true, false}, .checkedAfterInstall = true,
         .checkedAfterUninstall = true,
         .message = "Skipping MacOS-only action \"struct zentor::types::MacPackageAction\""},
        {.action = WinDriverAction{inf, {"Spooler"}, {}, true}, .result = {true, true}, .checkedAfterInstall = true,
         .checkedAfterUninstall = false, .message = "Installing \"" + inf + "\" ..."},
        {.action = WinRegistryAction{"HKLM/SOFTWARE/Suite", "Level", quint32(3), true, true}, .result = {true, false},
         .checkedAfterInstall = true, .checkedAfterUninstall = false,
         .message = "Writing registry key \"HKLM/SOFTWARE/Suite/Level\""},
        {.action = WinServiceAction{program, "SuiteSvc", "", "", ServiceStartup::Auto, {},
                                    {ServicePermission::UserStartable}},
         .result = {true, false},
         .checkedAfterInstall = true,
         .checkedAfterUninstall = false,
         .message = "Registering service \"" + program + "\" as \"SuiteSvc\""},
        {.action = WinStartMenuShortcutAction{program, "Suite", "", "", 0}, .result = {true, false},
         .checkedAfterInstall = true, .checkedAfterUninstall = false,
         .message = "Creating shortcut \"Suite/program.lnk\" for"},
        {.action = WinDesktopShortcutAction{program, "Suite", "", 0}, .result = {true, false},
         .checkedAfterInstall = true, .checkedAfterUninstall = false, .message = "Creating shortcut \"Suite.lnk\" for"},
        {.action = WinSetEventAction{"suite-event", 0, ActionStage::All}, .result = {true, false},
         .checkedAfterInstall = true, .checkedAfterUninstall = true, .message = "Event set."},
        {.action = SpecialDirectoryAction{"WindowsProgramData/Suite", false, true}, .result = {true, false},
         .checkedAfterInstall = true, .checkedAfterUninstall = true,
         .message = "Creating special dir: \"WindowsProgramData/Suite\""},
        {.action = RunExecutableAction{program, {"installed"}, {"removed"}, {}, {}}, .result = {true, false},
         .checkedAfterInstall = true, .checkedAfterUninstall = true, .message = ""},
        {.action = DebugMessageAction{"hello"}, .result = {true, false}, .checkedAfterInstall = true,
         .checkedAfterUninstall = true, .message = "install-action 'debug-message': \"hello\""},
    };
    for (const auto& each : cases) {
        // Both upgrade values run for every case, so each action is installed and removed twice;
        // the program's log below records both rounds.
        for (const bool upgrade : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, upgrade %2").arg(actionKindName(each.action)).arg(upgrade).toStdString());
            const MessageCapture messages;
            EXPECT_EQ(installAction(each.action), each.result);
            EXPECT_EQ(checkAction(each.action), each.checkedAfterInstall);
            EXPECT_EQ(uninstallAction(each.action, upgrade), each.result);
            EXPECT_EQ(checkAction(each.action), each.checkedAfterUninstall);
            // The shortcut cases give only the beginning of their message.
            EXPECT_TRUE(messages.contains(each.message)) << messages.texts().join("\n").toStdString();
            // The program runner warns about the failed service query of the check.
            EXPECT_EQ(messages.texts(QtWarningMsg, "zentor.step.act"), QStringList{});
            EXPECT_EQ(messages.texts(QtWarningMsg, "zentor.act.win"), QStringList{});
        }
    }

    // The set-event action must have left the event signalled after both rounds.
    EXPECT_EQ(event.isSignalled(), true);
    QFile log(program + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Two rounds of install then uninstall, their arguments written in that order.
    EXPECT_EQ(log.readAll(), "installed\nremoved\ninstalled\nremoved\n");
}

TEST(ActionDispatch, DebugMessagesLogTheirDirection)
{
    const MessageCapture messages;
    EXPECT_EQ(installAction(DebugMessageAction{""}), (ActionResult{true, false}));
    EXPECT_EQ(uninstallAction(DebugMessageAction{"bye"}, false), (ActionResult{true, false}));
    EXPECT_EQ(messages.texts(QtInfoMsg),
              (QStringList{"install-action 'debug-message': \"\"", "uninstall-action 'debug-message': \"bye\""}));
}

// A program's install and uninstall accept the action's success codes; its
// check accepts 0 alone and runs nothing without check arguments.
TEST(ActionDispatch, ProgramsJudgeTheirExitCodes)
{
    const testing::ScriptDir programs;
    // The script exits with its first argument, so each case's argument list sets its exit code.
    const QString program = programs.write("program", "exit \"$1\"");
    // Check arguments are the fourth field and success codes the fifth. With no codes only exit 0
    // succeeds, and 42 succeeds once listed. A check exiting 42 still fails, because checks accept
    // 0 alone. A missing program fails to run, yet its check passes when there are no check
    // arguments to run.
    const struct {
        RunExecutableAction action;
        bool succeeds;
        bool valid;
    } cases[] = {
        {.action = {program, {"0"}, {"0"}, {}, {}}, .succeeds = true, .valid = true},
        {.action = {program, {"42"}, {"42"}, {}, {}}, .succeeds = false, .valid = true},
        {.action = {program, {"42"}, {"42"}, {"42"}, {0, 42}}, .succeeds = true, .valid = false},
        {.action = {program, {"1"}, {"1"}, {"0"}, {0, 42}}, .succeeds = false, .valid = true},
        {.action = {programs.path() + "/missing", {}, {}, {}, {}}, .succeeds = false, .valid = true},
        {.action = {programs.path() + "/missing", {}, {}, {"0"}, {}}, .succeeds = false, .valid = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.action.install_args.join(" ").toStdString());
        EXPECT_EQ(installAction(each.action), (ActionResult{each.succeeds, false}));
        EXPECT_EQ(uninstallAction(each.action, true), (ActionResult{each.succeeds, false}));
        EXPECT_EQ(checkAction(each.action), each.valid);
    }
}

// Exit code 1 of a check program is its finding that the effect is gone,
// logged as such; any other failure keeps the runner's own description.
TEST(ActionDispatch, AChecksExitCodeOneReadsAsAMissingEffect)
{
    const testing::ScriptDir programs;
    // The script kills itself with SIGSEGV when given "crash" and otherwise exits with its
    // argument.
    const QString program = programs.write("program", "[ \"$1\" = crash ] && kill -SEGV $$; exit \"$1\"");
    const QString missingEffect = "Check of " + program + " found its effect missing (exit 1).";
    const struct {
        const char* name;
        QStringList checkArgs;
        QString warning;
    } cases[] = {
        {.name = "effect missing", .checkArgs = {"1"}, .warning = missingEffect},
        {.name = "other code", .checkArgs = {"2"}, .warning = "Unknown error(code=2)"},
        {.name = "crash", .checkArgs = {"crash"}, .warning = "Process crashed(code="},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const MessageCapture messages;
        // Codes 0, 1 and 2 are all listed as success, yet each check fails, because a check
        // ignores them and accepts 0 alone.
        EXPECT_FALSE(checkAction(RunExecutableAction{program, {}, {}, each.checkArgs, {0, 1, 2}}));
        const QStringList warnings = messages.texts(QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        // Only the start of the warning is compared, since the runner's text goes on after
        // "code=".
        EXPECT_TRUE(warnings.front().startsWith(each.warning)) << warnings.front().toStdString();
    }
}

} // namespace
} // namespace zentor::act
