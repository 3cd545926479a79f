/*
 * Implements the scripted executors and checker, and the helper that releases a held action once
 * the step logs its abort. Recorded calls, scripted answers and the hold state all sit behind one
 * mutex; a held call waits on the condition variable with that mutex, and the wait releases it, so
 * the test thread can still call release(), calls() or waitUntilHeld() meanwhile. ReleaseOnAbort
 * routes Qt messages through a static handler and runs a releaser thread that calls release() once
 * the abort message is seen.
 */
#include "scripted_actions.h"

namespace zentor::testing {

step::ActionsStep::Executors ScriptedActions::executors()
{
    return {[this](const types::Action& action) { return run(QStringLiteral("install"), action); },
            [this](const types::Action& action, bool upgrade) {
                return run(upgrade ? QStringLiteral("uninstall-upgrade") : QStringLiteral("uninstall"), action);
            }};
}

step::CheckActionsStep::Checker ScriptedActions::checker()
{
    return [this](const types::Action& action) {
        const QString label = actionLabel(action);
        std::unique_lock lock(mutex);
        recorded.append(QStringLiteral("check ") + label);
        passHold(label, lock);
        return validity.value(label, true);
    };
}

act::ActionResult ScriptedActions::run(const QString& call, const types::Action& action)
{
    const QString label = actionLabel(action);
    std::unique_lock lock(mutex);
    recorded.append(call + QLatin1Char(' ') + label);
    passHold(label, lock);
    return results.value(label, act::ActionResult{true, false});
}

// Only the call whose label matches hold() stops; heldLabel is cleared first, so a later call with
// the same label passes straight through. holding is set and announced before waiting, which is
// what lets waitUntilHeld() return.
void ScriptedActions::passHold(const QString& label, std::unique_lock<std::mutex>& lock)
{
    if (heldLabel != label)
        return;
    heldLabel.reset();
    holding = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    holding = false;
}

void ScriptedActions::setResult(const QString& label, act::ActionResult result)
{
    const std::lock_guard lock(mutex);
    results.insert(label, result);
}

void ScriptedActions::setValid(const QString& label, bool valid)
{
    const std::lock_guard lock(mutex);
    validity.insert(label, valid);
}

void ScriptedActions::hold(const QString& label)
{
    const std::lock_guard lock(mutex);
    heldLabel = label;
    // Reset so that a release left from an earlier hold does not let this one through.
    released = false;
}

void ScriptedActions::waitUntilHeld()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return holding; });
}

void ScriptedActions::release()
{
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
}

QStringList ScriptedActions::calls() const
{
    const std::lock_guard lock(mutex);
    return recorded;
}

namespace {

// The action threads log through the handler while the test's thread installs
// and removes it: a thread may still be in the handler after the removal.
std::mutex handlerMutex;
ReleaseOnAbort* releaseOnAbort = nullptr; // guarded by handlerMutex
QtMessageHandler previousHandler = nullptr; // guarded by handlerMutex; stays for late messages

} // namespace

ReleaseOnAbort::ReleaseOnAbort(ScriptedActions& actions) : actions(actions)
{
    {
        const std::lock_guard lock(handlerMutex);
        releaseOnAbort = this;
        previousHandler = qInstallMessageHandler(&handle);
    }
    // The releaser waits on this object's own mutex, not the handler's, so handle() can wake it
    // while holding handlerMutex.
    releaser = std::thread([this] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return aborting; });
        this->actions.release();
    });
}

ReleaseOnAbort::~ReleaseOnAbort()
{
    {
        const std::lock_guard lock(handlerMutex);
        releaseOnAbort = nullptr;
        qInstallMessageHandler(previousHandler);
    }
    // join() waits for the releaser, which returns only after a logged "Aborting..." has set
    // aborting; without that message the destructor does not finish.
    releaser.join();
}

void ReleaseOnAbort::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QtMessageHandler previous = nullptr;
    {
        const std::lock_guard lock(handlerMutex);
        // Only the exact text "Aborting..." sets the flag; every message, that one included, goes
        // on to the previous handler.
        if (releaseOnAbort && text == QLatin1String("Aborting...")) {
            const std::lock_guard abortLock(releaseOnAbort->mutex);
            releaseOnAbort->aborting = true;
            releaseOnAbort->changed.notify_all();
        }
        previous = previousHandler;
    }
    // The previous handler is copied under the lock and called outside it, so it runs without
    // handlerMutex held.
    if (previous)
        previous(type, context, text);
}

} // namespace zentor::testing
