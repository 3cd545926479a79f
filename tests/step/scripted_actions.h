#pragma once

#include "action_label.h"
#include "step/actions_step.h"
#include "step/check_actions_step.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace zentor::testing {

// Functions for the steps' seam: they record every call ("install <label>",
// "uninstall <label>", "uninstall-upgrade <label>", "check <label>"), answer
// from a script (success by default), and can hold one action, on whichever
// thread runs it, until the test releases it. Thread-safe.
class ScriptedActions {
public:
    step::ActionsStep::Executors executors();
    step::CheckActionsStep::Checker checker();

    void setResult(const QString& label, act::ActionResult result);
    void setValid(const QString& label, bool valid);

    // The next call for the label waits inside the action until release().
    void hold(const QString& label);
    // Returns once the held action has started.
    void waitUntilHeld();
    void release();

    QStringList calls() const;

private:
    act::ActionResult run(const QString& call, const types::Action& action);
    void passHold(const QString& label, std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex;
    std::condition_variable changed;
    QStringList recorded;
    QHash<QString, act::ActionResult> results;
    QHash<QString, bool> validity;
    std::optional<QString> heldLabel;
    bool holding = false;
    bool released = false;
};

// Stands in for an abort that arrives while an action runs: the held action
// is released once the step's abort has begun (its flag is set before it
// logs "Aborting..."), so the step sees the abort when the action ends.
// Needs the steps' debug messages switched on (a MessageCapture).
class ReleaseOnAbort {
public:
    explicit ReleaseOnAbort(ScriptedActions& actions);
    ~ReleaseOnAbort();
    ReleaseOnAbort(const ReleaseOnAbort&) = delete;
    ReleaseOnAbort& operator=(const ReleaseOnAbort&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    ScriptedActions& actions;
    std::mutex mutex;
    std::condition_variable changed;
    bool aborting = false;
    std::thread releaser;
};

} // namespace zentor::testing
