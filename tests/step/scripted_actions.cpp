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

ReleaseOnAbort* releaseOnAbort = nullptr;

} // namespace

ReleaseOnAbort::ReleaseOnAbort(ScriptedActions& actions) : actions(actions)
{
    releaseOnAbort = this;
    previous = qInstallMessageHandler(&handle);
    releaser = std::thread([this] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return aborting; });
        this->actions.release();
    });
}

ReleaseOnAbort::~ReleaseOnAbort()
{
    qInstallMessageHandler(previous);
    releaser.join();
    releaseOnAbort = nullptr;
}

void ReleaseOnAbort::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("Aborting...")) {
        const std::lock_guard lock(releaseOnAbort->mutex);
        releaseOnAbort->aborting = true;
        releaseOnAbort->changed.notify_all();
    }
    if (releaseOnAbort->previous)
        releaseOnAbort->previous(type, context, text);
}

} // namespace zentor::testing
