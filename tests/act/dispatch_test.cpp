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
    const QString program = programs.write("program", "echo \"$1\" >> \"$0.log\"");
    const QString inf = programs.write("driver.inf", "[Version]");
    const winsim::NamedEvent event = *winsim::NamedEvent::create("suite-event");

    const struct {
        Action action;
        ActionResult result;
        bool checkedAfterInstall;
        bool checkedAfterUninstall;
        QString message;
    } cases[] = {
        {MacServiceAction{}, {true, false}, true, true, "Skipping MacOS-only action \"struct zentor::types::MacServiceAction\""},
        {MacPackageAction{}, {true, false}, true, true, "Skipping MacOS-only action \"struct zentor::types::MacPackageAction\""},
        {WinDriverAction{inf, {"Spooler"}, {}, true}, {true, true}, true, false, "Installing \"" + inf + "\" ..."},
        {WinRegistryAction{"HKLM/SOFTWARE/Suite", "Level", quint32(3), true, true}, {true, false}, true, false,
         "Writing registry key \"HKLM/SOFTWARE/Suite/Level\""},
        {WinServiceAction{program, "SuiteSvc", "", "", ServiceStartup::Auto, {}, {ServicePermission::UserStartable}},
         {true, false}, true, false, "Registering service \"" + program + "\" as \"SuiteSvc\""},
        {WinStartMenuShortcutAction{program, "Suite", "", "", 0}, {true, false}, true, false,
         "Creating shortcut \"Suite/program.lnk\" for"},
        {WinDesktopShortcutAction{program, "Suite", "", 0}, {true, false}, true, false,
         "Creating shortcut \"Suite.lnk\" for"},
        {WinSetEventAction{"suite-event", 0, ActionStage::All}, {true, false}, true, true, "Event set."},
        {SpecialDirectoryAction{"WindowsProgramData/Suite", false, true}, {true, false}, true, true,
         "Creating special dir: \"WindowsProgramData/Suite\""},
        {RunExecutableAction{program, {"installed"}, {"removed"}, {}, {}}, {true, false}, true, true, ""},
        {DebugMessageAction{"hello"}, {true, false}, true, true, "install-action 'debug-message': \"hello\""},
    };
    for (const auto& each : cases) {
        for (const bool upgrade : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, upgrade %2").arg(actionKindName(each.action)).arg(upgrade).toStdString());
            const MessageCapture messages;
            EXPECT_EQ(installAction(each.action), each.result);
            EXPECT_EQ(checkAction(each.action), each.checkedAfterInstall);
            EXPECT_EQ(uninstallAction(each.action, upgrade), each.result);
            EXPECT_EQ(checkAction(each.action), each.checkedAfterUninstall);
            EXPECT_TRUE(messages.contains(each.message)) << messages.texts().join("\n").toStdString();
            // The program runner warns about the failed service query of the check.
            EXPECT_EQ(messages.texts(QtWarningMsg, "zentor.step.act"), QStringList{});
            EXPECT_EQ(messages.texts(QtWarningMsg, "zentor.act.win"), QStringList{});
        }
    }

    EXPECT_EQ(event.isSignalled(), true);
    QFile log(program + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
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
    const QString program = programs.write("program", "exit \"$1\"");
    const struct {
        RunExecutableAction action;
        bool succeeds;
        bool valid;
    } cases[] = {
        {{program, {"0"}, {"0"}, {}, {}}, true, true},
        {{program, {"42"}, {"42"}, {}, {}}, false, true},
        {{program, {"42"}, {"42"}, {"42"}, {0, 42}}, true, false},
        {{program, {"1"}, {"1"}, {"0"}, {0, 42}}, false, true},
        {{programs.path() + "/missing", {}, {}, {}, {}}, false, true},
        {{programs.path() + "/missing", {}, {}, {"0"}, {}}, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.action.install_args.join(" ").toStdString());
        EXPECT_EQ(installAction(each.action), (ActionResult{each.succeeds, false}));
        EXPECT_EQ(uninstallAction(each.action, true), (ActionResult{each.succeeds, false}));
        EXPECT_EQ(checkAction(each.action), each.valid);
    }
}

} // namespace
} // namespace zentor::act
