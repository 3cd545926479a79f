/*
 * Tests the set-event action against simulated named events. installSetEvent and uninstallSetEvent
 * must signal only in runs that match the action's stage. win::setEvent must sleep for the
 * requested wait, capped at five seconds. An event that exists but cannot be opened must fail the
 * action. The fixture routes the action's sleep through recordSleep, so waits are collected in the
 * shared sleeps vector instead of blocking, and it passes nullptr again in its destructor.
 */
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

// The sleep hook is called from inside the action under test, so reading and writing the list both
// go through this mutex.
std::mutex sleepsMutex;
std::vector<std::chrono::milliseconds> sleeps; // guarded by sleepsMutex

// Replaces the real sleep. Each requested duration is appended, so a test compares the list of
// waits without spending the time.
void recordSleep(std::chrono::milliseconds duration)
{
    const std::lock_guard lock(sleepsMutex);
    sleeps.push_back(duration);
}

class SetEvent : public ::testing::Test {
protected:
    SetEvent()
    {
        // sleeps is global, so it is emptied before the hook goes in, keeping one test's waits out
        // of the next.
        sleeps.clear();
        win::setEventWaitSleep(&recordSleep);
    }
    ~SetEvent() override { win::setEventWaitSleep(nullptr); }

    std::vector<std::chrono::milliseconds> recordedSleeps() const
    {
        const std::lock_guard lock(sleepsMutex);
        return sleeps;
    }

    // Every test runs under this root; the last test reads its events folder.
    ScopedSystemRoot root;
};

TEST_F(SetEvent, SignalsInTheRunsOfItsStage)
{
    // Each stage is crossed with an install and an uninstall run. All signals in both runs, and a
    // stage signals in its own run. The other run is skipped with a debug message, yet it still
    // counts as success.
    const struct {
        ActionStage stage;
        bool install;
        bool signalled;
        const char* skipMessage;
    } cases[] = {
        {.stage = ActionStage::All, .install = true, .signalled = true, .skipMessage = nullptr},
        {.stage = ActionStage::All, .install = false, .signalled = true, .skipMessage = nullptr},
        {.stage = ActionStage::Install, .install = true, .signalled = true, .skipMessage = nullptr},
        {.stage = ActionStage::Install, .install = false, .signalled = false,
         .skipMessage = "Skipping install-only set event action"},
        {.stage = ActionStage::Uninstall, .install = true, .signalled = false,
         .skipMessage = "Skipping uninstall-only set event action"},
        {.stage = ActionStage::Uninstall, .install = false, .signalled = true, .skipMessage = nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(QStringLiteral("stage %1, %2").arg(int(each.stage)).arg(each.install ? "install" : "uninstall").toStdString());
        const MessageCapture messages;
        const NamedEvent event = *NamedEvent::create("Local\\suite-ready");
        const WinSetEventAction action{"Local\\suite-ready", 0, each.stage};
        // Uninstall runs once as a removal and once as an upgrade, so the stage rule is shown to
        // ignore the upgrade flag; install takes no flag and runs once.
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
    // A wait of zero or less never sleeps, and a positive wait sleeps its own length up to 5000
    // ms, so 20000 becomes one 5000 ms sleep. A missing event still returns true, logs, and never
    // sleeps.
    const struct {
        QString name;
        int waitMs;
        std::vector<std::chrono::milliseconds> sleeps;
    } cases[] = {
        {.name = "wait", .waitMs = 0, .sleeps = {}},
        {.name = "wait", .waitMs = -5, .sleeps = {}},
        {.name = "wait", .waitMs = 1200, .sleeps = {1200ms}},
        {.name = "wait", .waitMs = 5000, .sleeps = {5000ms}},
        {.name = "wait", .waitMs = 20000, .sleeps = {5000ms}},
        {.name = "missing", .waitMs = 20000, .sleeps = {}},
    };
    for (const auto& each : cases) {
        // The per-case reset keeps each case's expected list exact.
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
        // Creating the event once shows the single n_ file it keeps in the events folder. The
        // probe is closed before a folder of that name is made.
        const NamedEvent probe = *NamedEvent::create("blocked");
        const QStringList files = events.entryList({"n_*"}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        file = files.front();
    }
    ASSERT_TRUE(events.mkdir(file));

    const MessageCapture messages;
    // The 3000 ms wait is never recorded, because opening fails before any sleep.
    EXPECT_EQ(installSetEvent({"blocked", 3000, ActionStage::All}), (ActionResult{false, false}));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "Failed to open event:"));
    EXPECT_TRUE(messages.contains(QtWarningMsg, "An error happened during event \"blocked\" setting"));
    EXPECT_TRUE(recordedSleeps().empty());
}

} // namespace
} // namespace zentor::act
