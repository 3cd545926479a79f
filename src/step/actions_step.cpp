/*
 * Runs stored package actions in batches on one worker thread and undoes them on abort. runActions
 * loads the requested packages' actions on the calling thread and groups them by phase; the worker
 * carries them out, appends each to executed and posts results back queued. onActionsFinished
 * joins the worker, then either starts the next batch from requests made meanwhile or reports the
 * end. abort sets the flag, joins, and undoes executed on a second thread.
 */
#include "step/actions_step.h"

#include "act/act_logging.h"
#include "act/action_dispatch.h"
#include "act/action_loading.h"
#include "act/action_paths.h"
#include "future/published_work.h"
#include "platform/stop_point.h"

#include <utility>

namespace zentor::step {

using act::stepActLog;

ActionsStep::ActionsStep(registry::PackageRegistry* registry, QString installDirectory)
    : registry(registry)
    , installDirectory(std::move(installDirectory))
    , executors{&act::installAction, &act::uninstallAction}
{
    registerNameMetaTypes();
}

ActionsStep::~ActionsStep()
{
    // Only waits: aborted stays unset, so a running batch goes on to its end before the step is
    // gone.
    joinWorker();
}

void ActionsStep::setRunOnlyActions(const std::optional<act::ActionSpec>& spec)
{
    runOnlyActions = spec;
}

void ActionsStep::setSkipActions(const std::optional<act::ActionSpec>& spec)
{
    skipActions = spec;
}

void ActionsStep::setUpgrade(bool upgrade)
{
    this->upgrade = upgrade;
}

void ActionsStep::setExecutors(Executors executors)
{
    this->executors = std::move(executors);
}

QSet<QPair<PackageName, ActionName>> ActionsStep::executedActions() const
{
    QSet<QPair<PackageName, ActionName>> pairs;
    // Mode is not part of the pair and the set merges duplicates: a kind installed and later
    // uninstalled for one package yields one pair.
    for (const Entry& entry : executed)
        pairs.insert(qMakePair(entry.package, ActionName(types::actionKindName(entry.action))));
    return pairs;
}

bool ActionsStep::isWorking() const
{
    // A finished thread still counts as work until onActionsFinished or abort joins it.
    return !requests.isEmpty() || worker.joinable();
}

void ActionsStep::runInstallActions(zentor::PackageName package)
{
    enqueue(Mode::Install, {package});
}

void ActionsStep::runInstallActions(QVector<zentor::PackageName> packages)
{
    enqueue(Mode::Install, packages);
}

void ActionsStep::runUninstallActions(zentor::PackageName package)
{
    enqueue(Mode::Uninstall, {package});
}

void ActionsStep::runUninstallActions(QVector<zentor::PackageName> packages)
{
    enqueue(Mode::Uninstall, packages);
}

void ActionsStep::enqueue(Mode mode, const QVector<PackageName>& packages)
{
    // While a thread is attached, requests only wait here: onActionsFinished takes them up as the
    // next batch.
    for (const PackageName& package : packages)
        requests.append(Request{mode, package});
    // An aborted step rejects at once, even while its rollback runs: the
    // request would otherwise wait for ever and keep the step "working".
    if (!worker.joinable() || aborted)
        runActions();
}

void ActionsStep::runActions()
{
    if (aborted) {
        qCWarning(stepActLog) << "Step is aborted, actions start rejected.";
        requests.clear();
        return;
    }

    Batch batch;
    int total = 0;
    for (const Request& request : std::as_const(requests)) {
        // An unknown name, or actions that could not be read, give up the
        // whole batch: running only part of what was asked is worse.
        const std::optional<std::vector<util::StoredAction>> loaded =
            util::loadInstalledPackageActions(*registry, installDirectory, request.package);
        // abandonBatch clears every request, those already loaded included, and reports failure
        // synchronously.
        if (!loaded)
            return abandonBatch();
        // total counts skipped actions too: with 3 and 1 actions loaded, total is 4 and the second
        // entry reports 50.
        total += static_cast<int>(loaded->size());
        for (const util::StoredAction& stored : *loaded)
            batch[types::actionPhase(stored.action)].push_back(Entry{request.package, request.mode, stored.action});
    }
    requests.clear();

    if (batch.empty()) {
        qCDebug(stepActLog) << "No actions to run.";
        onActionsFinished(true);
        return;
    }
    // The thread stays joinable until onActionsFinished joins it, so requests that arrive
    // meanwhile queue instead of starting a second thread.
    worker = std::thread([this, batch = std::move(batch), total] { actionsWorker(batch, total); });
}

void ActionsStep::abandonBatch()
{
    requests.clear();
    onActionsFinished(false);
}

void ActionsStep::actionsWorker(const Batch& batch, int total)
{
    int processed = 0;
    bool allSuccess = true;
    for (const auto& [phase, entries] : batch) {
        for (const Entry& entry : entries) {
            ++processed;
            const ActionName kind(types::actionKindName(entry.action));
            qCDebug(stepActLog) << "Action name to process" << kind << "for package" << entry.package;
            // total is at least 1 since the batch is not empty; processed 1 of 3 gives 33, the
            // division rounding down.
            const int percent = processed * 100 / total;

            // A skipped action reports success and counts toward progress, but is not recorded in
            // executed, so it is never rolled back.
            if (!isActionIncluded(entry.package, kind) || isActionExcluded(entry.package, kind)) {
                qCDebug(stepActLog) << "Skipping" << kind << "for" << entry.package;
                QMetaObject::invokeMethod(this, zel_future::published([this, package = entry.package, kind, percent] {
                    emit actionRun(package, kind, true);
                    emit progress(percent);
                }), Qt::QueuedConnection);
                continue;
            }

            platform::stopPoint("action-starting");
            const act::ActionResult result = carryOut(entry.action, entry.mode);
            if (!result.ok)
                qCWarning(stepActLog) << "Action failed:" << kind << "from package" << entry.package;
            // Recorded before the abort check, failed ones too, so the action in hand when abort()
            // came is undone as well.
            executed.push_back(entry);
            // An aborting worker returns without posting its finish: abort() joins it and reports
            // through the rollback instead.
            if (aborted)
                return;
            if (!result.ok || result.rebootRequired)
                emit systemRebootRequested(kind);
            allSuccess = allSuccess && result.ok;
            QMetaObject::invokeMethod(this, zel_future::published([this, package = entry.package, kind, ok = result.ok, percent] {
                emit actionRun(package, kind, ok);
                emit progress(percent);
            }), Qt::QueuedConnection);
        }
        if (aborted)
            return;
    }
    // Queued, so onActionsFinished runs on the step's thread, where its join waits at most for
    // this thread to return.
    QMetaObject::invokeMethod(this, zel_future::published([this, allSuccess] { onActionsFinished(allSuccess); }), Qt::QueuedConnection);
}

void ActionsStep::onActionsFinished(bool allSuccess)
{
    joinWorker();
    if (!requests.isEmpty()) {
        // Requests made during the batch become the next one, and only the last batch emits
        // actionsRunFinished.
        runActions();
        return;
    }
    emit actionsRunFinished(allSuccess);
}

void ActionsStep::abort()
{
    if (aborted) {
        qCWarning(stepActLog) << "Already aborted.";
        return;
    }
    // The flag first: whoever sees the line may rely on the flag being set.
    aborted = true;
    qCDebug(stepActLog) << "Aborting...";
    joinWorker();
    requests.clear();
    startRollback();
}

void ActionsStep::startRollback()
{
    // Nothing executed: the end is reported at once, on the caller's thread.
    if (executed.empty()) {
        qCDebug(stepActLog) << "No actions to roll back.";
        emit actionsRollbackFinished();
        return;
    }
    worker = std::thread([this] { rollbackWorker(); });
}

void ActionsStep::rollbackWorker()
{
    // In the order the actions ran, not reversed.
    for (const Entry& entry : executed) {
        const ActionName kind(types::actionKindName(entry.action));
        qCDebug(stepActLog) << "Rolling back action" << kind << "from package" << entry.package;
        platform::stopPoint("action-rolling-back");
        const act::ActionResult result =
            carryOut(entry.action, entry.mode == Mode::Install ? Mode::Uninstall : Mode::Install);
        // A failed undo is only logged; the rest are still attempted.
        if (!result.ok)
            qCWarning(stepActLog) << "Action rollback failed:" << kind << "from package" << entry.package;
    }
    // The thread has nothing left to do once this arrives: joined there, the
    // step is idle when it reports the end.
    QMetaObject::invokeMethod(this, zel_future::published([this] {
        joinWorker();
        emit actionsRollbackFinished();
    }), Qt::QueuedConnection);
}

act::ActionResult ActionsStep::carryOut(const types::Action& action, Mode mode) const
{
    // A path that now leaves the installation counts as a failed action, and so also asks for a
    // reboot in actionsWorker.
    if (!act::actionPathStaysInInstallation(action, installDirectory))
        return {false, false};
    return mode == Mode::Install ? executors.install(action) : executors.uninstall(action, upgrade);
}

bool ActionsStep::isActionIncluded(const QString& package, const QString& kind) const
{
    return !runOnlyActions || act::actionSpecMatches(*runOnlyActions, package, kind);
}

bool ActionsStep::isActionExcluded(const QString& package, const QString& kind) const
{
    return skipActions && act::actionSpecMatches(*skipActions, package, kind);
}

void ActionsStep::joinWorker()
{
    if (worker.joinable())
        worker.join();
}

} // namespace zentor::step
