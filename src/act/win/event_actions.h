#pragma once

#include "act/action_executor.h"
#include "act/action_result.h"
#include "types/action_kinds/win_set_event_action.h"

#include <QString>

#include <chrono>

namespace zentor::act {

// "win-set-event": signals a named event that another program created, when
// it exists, then waits as long as the action says. A stage of Install or
// Uninstall skips the other run with success. The upgrade flag is not used.
ActionResult installSetEvent(const types::WinSetEventAction& action);
ActionResult uninstallSetEvent(const types::WinSetEventAction& action, bool upgrade);

} // namespace zentor::act

namespace zentor::act::win {

// The longest wait after setting an event.
inline constexpr std::chrono::milliseconds longestEventWait{5000};

// Signals the event of that name, then sleeps waitMs (at most 5000 ms) on the
// calling thread. A missing event is no failure: true at once, without
// waiting. False when the event cannot be reached or signalled.
bool setEvent(const QString& name, int waitMs);

// How the wait after setting an event sleeps; the thread's sleep unless a
// test puts its own in place (null puts the thread's sleep back).
using EventWaitSleep = void (*)(std::chrono::milliseconds duration);
void setEventWaitSleep(EventWaitSleep sleep);

} // namespace zentor::act::win

namespace zentor::act {

template <>
struct ActionExecutor<types::WinSetEventAction> : ExecutorFunctions<&installSetEvent, &uninstallSetEvent> {};

} // namespace zentor::act
