/*
 * Carries out "win-set-event" actions. Install and uninstall both go through runSetEvent, which
 * returns success at once when the action's stage names the other run and otherwise calls
 * setEvent. setEvent opens the event by name, signals it and drops the event object. It then
 * sleeps through eventWaitSleep, a replaceable function pointer held atomically so that it can be
 * swapped while it is being read.
 */
#include "act/win/event_actions.h"

#include "act/act_logging.h"
#include "winsim/named_event.h"

#include <atomic>
#include <cerrno>
#include <thread>

namespace zentor::act {

namespace {

// The result never requests a reboot, whether the event was set, skipped or failed.
ActionResult runSetEvent(const types::WinSetEventAction& action, types::ActionStage skippedStage,
                         const char* skipMessage)
{
    if (action.stage == skippedStage) {
        qCDebug(stepActLog) << skipMessage;
        return {true, false};
    }
    qCDebug(stepActLog) << "Setting event" << action.name;
    const bool ok = win::setEvent(action.name, action.wait_ms);
    if (!ok)
        qCWarning(stepActLog) << "An error happened during event" << action.name << "setting";
    return {ok, false};
}

} // namespace

ActionResult installSetEvent(const types::WinSetEventAction& action)
{
    return runSetEvent(action, types::ActionStage::Uninstall, "Skipping uninstall-only set event action");
}

ActionResult uninstallSetEvent(const types::WinSetEventAction& action, bool)
{
    return runSetEvent(action, types::ActionStage::Install, "Skipping install-only set event action");
}

} // namespace zentor::act

namespace zentor::act::win {

namespace {

void threadSleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

std::atomic<EventWaitSleep> eventWaitSleep{&threadSleep};

} // namespace

void setEventWaitSleep(EventWaitSleep sleep)
{
    eventWaitSleep = sleep ? sleep : &threadSleep;
}

bool setEvent(const QString& name, int waitMs)
{
    {
        std::expected<winsim::NamedEvent, int> event = winsim::NamedEvent::open(name);
        if (!event) {
            if (event.error() == ENOENT) {
                qCDebug(actWinLog) << "No event found.";
                return true;
            }
            qCWarning(actWinLog) << "Failed to open event:" << event.error();
            return false;
        }
        if (const std::expected<void, int> set = event->set(); !set) {
            qCWarning(actWinLog) << "Failed to set event:" << set.error();
            return false;
        }
    }
    qCDebug(actWinLog) << "Event set.";
    if (waitMs > 0) {
        // For example, waitMs 8000 sleeps 5000 ms and waitMs 300 sleeps 300 ms; zero or a negative
        // value skips the wait.
        const std::chrono::milliseconds wait = std::min(std::chrono::milliseconds(waitMs), longestEventWait);
        qCDebug(actWinLog) << "Waiting for:" << wait.count() << "ms";
        eventWaitSleep.load()(wait);
    }
    return true;
}

} // namespace zentor::act::win
