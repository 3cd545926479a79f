#pragma once

#include "act/action_result.h"
#include "act/action_spec.h"
#include "registry/package_registry.h"
#include "step/operation_step.h"
#include "types/action.h"
#include "types/names.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace zentor::step {

// Runs the recorded install or uninstall actions of installed packages, and
// on abort the opposite of every action it executed.
//
// It lives on the main thread, which alone reads the registry; each batch of
// actions runs on a worker thread in phases (0, 1, 10), by request and then
// in load order, and every result comes back queued. A batch ends with one
// actionsRunFinished, synchronously when there is nothing to run or a name
// does not resolve. Requests made while a batch runs form the next batch, and
// only the last one reports. After abort() nothing runs again: the executed
// actions are undone in the order they ran, ending with one
// actionsRollbackFinished.
class ActionsStep : public OperationStep {
    Q_OBJECT
public:
    enum class Mode { Install = 0, Uninstall = 1 };

    // What carries an action out: the dispatch, unless a test puts its own
    // functions in place (before the first run request).
    struct Executors {
        std::function<act::ActionResult(const types::Action&)> install;
        std::function<act::ActionResult(const types::Action&, bool upgrade)> uninstall;
    };

    ActionsStep(registry::PackageRegistry* registry, QString installDirectory);
    // Waits for a running batch or rollback to end; nothing is aborted.
    ~ActionsStep() override;

    // Before the first run request, never while a batch runs.
    void setRunOnlyActions(const std::optional<act::ActionSpec>& spec);
    void setSkipActions(const std::optional<act::ActionSpec>& spec);
    void setUpgrade(bool upgrade);
    void setExecutors(Executors executors);

    // One (package, kind) pair per executed action, failed ones included,
    // skipped ones not. Meaningful while the step is idle.
    QSet<QPair<PackageName, ActionName>> executedActions() const;

    // Waits for the action in hand, then undoes every executed action.
    void abort() override;
    bool isWorking() const override;

public slots:
    void runInstallActions(zentor::PackageName package);
    void runInstallActions(QVector<zentor::PackageName> packages);
    void runUninstallActions(zentor::PackageName package);
    void runUninstallActions(QVector<zentor::PackageName> packages);

signals:
    void actionsRollbackFinished();
    void actionsRunFinished(bool allSuccess);
    void actionRun(zentor::PackageName pkg, zentor::ActionName action, bool success);
    // Emitted on the worker thread, ahead of that action's actionRun.
    void systemRebootRequested(zentor::ActionName name);
    void progress(int value);

private slots:
    void onActionsFinished(bool allSuccess);

private:
    struct Request {
        Mode mode;
        PackageName package;
    };
    struct Entry {
        PackageName package;
        Mode mode;
        types::Action action;
    };
    // By phase, ascending.
    using Batch = std::map<int, std::vector<Entry>>;

    void enqueue(Mode mode, const QVector<PackageName>& packages);
    void runActions();
    void abandonBatch();
    void actionsWorker(const Batch& batch, int total);
    void startRollback();
    void rollbackWorker();
    // Installs or uninstalls the action, unless its path no longer leads into
    // the installation directory: links may have changed since it was loaded.
    act::ActionResult carryOut(const types::Action& action, Mode mode) const;
    bool isActionIncluded(const QString& package, const QString& kind) const;
    bool isActionExcluded(const QString& package, const QString& kind) const;
    void joinWorker();

    registry::PackageRegistry* registry;
    QString installDirectory;
    QVector<Request> requests;
    // The batch's worker or the rollback; at most one is attached.
    std::thread worker;
    // Written by abort(), read by the worker after each action and phase.
    std::atomic<bool> aborted{false};
    std::optional<act::ActionSpec> runOnlyActions;
    std::optional<act::ActionSpec> skipActions;
    // Appended to by the worker; read and walked only after it was joined.
    std::vector<Entry> executed;
    bool upgrade = false;
    Executors executors;
};

} // namespace zentor::step
