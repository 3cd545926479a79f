#include "act/action_dispatch.h"
#include "act/check_action.h"
#include "message_capture.h"
#include "platform/named_event.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "script_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zentor::act {
namespace {

using namespace types;

// Every kind reaches the executors of its own row, in both directions, with
// and without the upgrade flag, and its own check. The kinds that need the
// Windows executors fail loudly until those exist.
TEST(ActionDispatch, EveryKindReachesItsOwnExecutorsAndCheck)
{
    const ScopedSystemRoot root;
    const testing::ScriptDir programs;
    const QString program = programs.write("program", "echo \"$1\" >> \"$0.log\"");
    const platform::NamedEvent event = *platform::NamedEvent::create("suite-event");

    const struct {
        Action action;
        ActionResult result;
        bool valid;
        QString message;
    } cases[] = {
        {MacServiceAction{}, {true, false}, true, "Skipping MacOS-only action \"struct zentor::types::MacServiceAction\""},
        {MacPackageAction{}, {true, false}, true, "Skipping MacOS-only action \"struct zentor::types::MacPackageAction\""},
        {WinDriverAction{"x.inf", {}, {}, true}, {false, false}, false, "\"win-driver\""},
        {WinRegistryAction{}, {false, false}, false, "\"win-registry\""},
        {WinServiceAction{}, {false, false}, false, "\"win-service\""},
        {WinStartMenuShortcutAction{}, {false, false}, false, "\"win-sm-shortcut\""},
        {WinDesktopShortcutAction{}, {false, false}, false, "\"win-desktop-shortcut\""},
        {WinSetEventAction{"suite-event", 0, ActionStage::All}, {true, false}, true, "Event set."},
        {SpecialDirectoryAction{}, {false, false}, true, "\"special-directory\""},
        {RunExecutableAction{program, {"installed"}, {"removed"}, {}, {}}, {true, false}, true, ""},
        {DebugMessageAction{"hello"}, {true, false}, true, "-action 'debug-message': \"hello\""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(actionKindName(each.action).toStdString());
        const MessageCapture messages;
        EXPECT_EQ(installAction(each.action), each.result);
        EXPECT_EQ(uninstallAction(each.action, false), each.result);
        EXPECT_EQ(uninstallAction(each.action, true), each.result);
        EXPECT_EQ(checkAction(each.action), each.valid);
        EXPECT_EQ(messages.texts().filter(each.message).size() >= 3, true) << messages.texts().join("\n").toStdString();
    }

    EXPECT_EQ(event.isSignalled(), true);
    QFile log(program + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "installed\nremoved\nremoved\n");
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
