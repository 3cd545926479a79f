#include "act/win/event_actions.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "winsim/named_event.h"

#include <QDir>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace zentor::act {
namespace {

using namespace std::chrono_literals;
using winsim::NamedEvent;
using types::ActionStage;
using types::WinSetEventAction;

std::mutex sleepsMutex;
std::vector<std::chrono::milliseconds> sleeps; // guarded by sleepsMutex

void recordSleep(std::chrono::milliseconds duration)
{
    const std::lock_guard lock(sleepsMutex);
    sleeps.push_back(duration);
}

class SetEvent : public ::testing::Test {
protected:
    SetEvent()
    {
        sleeps.clear();
        win::setEventWaitSleep(&recordSleep);
    }
    ~SetEvent() override { win::setEventWaitSleep(nullptr); }

    std::vector<std::chrono::milliseconds> recordedSleeps() const
    {
        const std::lock_guard lock(sleepsMutex);
        return sleeps;
    }

    ScopedSystemRoot root;
};

TEST_F(SetEvent, SignalsInTheRunsOfItsStage)
{
    const struct {
        ActionStage stage;
        bool install;
        bool signalled;
        const char* skipMessage;
    } cases[] = {
        {ActionStage::All, true, true, nullptr},
        {ActionStage::All, false, true, nullptr},
        {ActionStage::Install, true, true, nullptr},
        {ActionStage::Install, false, false, "Skipping install-only set event action"},
        {ActionStage::Uninstall, true, false, "Skipping uninstall-only set event action"},
        {ActionStage::Uninstall, false, true, nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(QStringLiteral("stage %1, %2").arg(int(each.stage)).arg(each.install ? "install" : "uninstall").toStdString());
        const MessageCapture messages;
        const NamedEvent event = *NamedEvent::create("Local\\suite-ready");
        const WinSetEventAction action{"Local\\suite-ready", 0, each.stage};
        for (const bool upgrade : {false, true}) {
            const ActionResult result = each.install ? installSetEvent(action) : uninstallSetEvent(action, upgrade);
            EXPECT_EQ(result, (ActionResult{true, false}));
            if (each.install)
                break;
        }
        EXPECT_EQ(event.isSignalled(), each.signalled);
        if (each.skipMessage)
            EXPECT_TRUE(messages.contains(QtDebugMsg, each.skipMessage));
        else
            EXPECT_TRUE(messages.contains(QtDebugMsg, "Event set."));
    }
}

TEST_F(SetEvent, WaitsAtMostFiveSecondsAfterSettingAndNeverForAMissingEvent)
{
    const NamedEvent event = *NamedEvent::create("wait");
    const struct {
        QString name;
        int waitMs;
        std::vector<std::chrono::milliseconds> sleeps;
    } cases[] = {
        {"wait", 0, {}},
        {"wait", -5, {}},
        {"wait", 1200, {1200ms}},
        {"wait", 5000, {5000ms}},
        {"wait", 20000, {5000ms}},
        {"missing", 20000, {}},
    };
    for (const auto& each : cases) {
        sleeps.clear();
        const MessageCapture messages;
        EXPECT_TRUE(win::setEvent(each.name, each.waitMs));
        EXPECT_EQ(recordedSleeps(), each.sleeps) << each.name.toStdString() << " " << each.waitMs;
        EXPECT_EQ(messages.contains(QtDebugMsg, "No event found."), each.name == "missing");
    }
}

// A folder where the event's file goes is an event that cannot be opened,
// not a missing one: the action fails.
TEST_F(SetEvent, FailsForAnEventThatCannotBeOpened)
{
    const QDir events(root.path() + "/events");
    QString file;
    {
        const NamedEvent probe = *NamedEvent::create("blocked");
        const QStringList files = events.entryList({"n_*"}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        file = files.front();
    }
    ASSERT_TRUE(events.mkdir(file));

    const MessageCapture messages;
    EXPECT_EQ(installSetEvent({"blocked", 3000, ActionStage::All}), (ActionResult{false, false}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Failed to open event:"));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "An error happened during event \"blocked\" setting"));
    EXPECT_TRUE(recordedSleeps().empty());
}

} // namespace
} // namespace zentor::act
