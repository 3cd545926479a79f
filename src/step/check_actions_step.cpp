/*
 * Checks the recorded actions of installed packages on one worker thread at a time. The main
 * thread collects package names in requests, and runChecks loads their actions from the registry
 * and moves them into a new thread running checksWorker. The worker posts each result, and then
 * the end of the run, back to the main thread through queued calls. There onActionsCheckFinished
 * joins the thread and starts another run for names that arrived meanwhile. The atomic aborted
 * flag is shared with the worker.
 */
#include "step/check_actions_step.h"

#include "act/act_logging.h"
#include "act/action_loading.h"
#include "act/action_paths.h"
#include "act/check_action.h"
#include "future/published_work.h"

#include <optional>
#include <utility>

namespace zentor::step {

using act::checkActLog;

QDebug operator<<(QDebug debug, const ActionIdentifier& action)
{
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << '"' << action.package << '/' << action.actionId << '"';
    return debug;
}

CheckActionsStep::CheckActionsStep(registry::PackageRegistry* registry, QString installDirectory)
    : registry(registry)
    , installDirectory(std::move(installDirectory))
    , checker(&act::checkAction)
{
    // Lets actionChecked carry an ActionIdentifier across the queued connections the worker posts
    // through.
    registerNameMetaTypes();
    qRegisterMetaType<ActionIdentifier>("zentor::step::ActionIdentifier");
}

CheckActionsStep::~CheckActionsStep()
{
    joinWorker();
}

void CheckActionsStep::setChecker(Checker checker)
{
    this->checker = std::move(checker);
}

bool CheckActionsStep::isWorking() const
{
    // Stays true after the worker's checks end, until the main thread joins it.
    return !requests.isEmpty() || worker.joinable();
}

void CheckActionsStep::checkActions(zentor::PackageName package)
{
    checkActions(QVector<PackageName>{package});
}

void CheckActionsStep::checkActions(QVector<zentor::PackageName> packages)
{
    requests += packages;
    // An aborted step rejects at once, so that no name waits for ever.
    if (!worker.joinable() || aborted)
        runChecks();
}

void CheckActionsStep::runChecks()
{
    if (aborted) {
        qCWarning(checkActLog) << "Step is aborted.";
        requests.clear();
        return;
    }

    // Actions that could not be read are as bad as a broken record: the
    // answer would claim checks that were never made.
    const QStringList names(requests.cbegin(), requests.cend());
    // One list per name, in the order of names, so the request at index i reads (*loaded)[i]; for
    // requests {a, b}, where a has two actions and b none, entries gets two entries for a.
    const std::optional<std::vector<std::vector<util::StoredAction>>> loaded =
        util::loadInstalledPackagesActions(*registry, installDirectory, names);
    if (!loaded) {
        qCCritical(checkActLog) << "Registry is invalid";
        requests.clear();
        onActionsCheckFinished(false);
        return;
    }
    std::vector<Entry> entries;
    for (qsizetype index = 0; index < requests.size(); ++index) {
        for (const util::StoredAction& stored : (*loaded)[std::size_t(index)])
            entries.push_back(Entry{requests.at(index), stored.actionId, stored.action});
    }
    // Cleared before the thread starts, so names arriving during the run wait for the next one.
    requests.clear();

    if (entries.empty()) {
        qCDebug(checkActLog) << "No actions to run.";
        onActionsCheckFinished(true);
        return;
    }
    worker = std::thread([this, entries = std::move(entries)] { checksWorker(entries); });
}

void CheckActionsStep::checksWorker(const std::vector<Entry>& entries)
{
    for (const Entry& entry : entries) {
        const ActionName kind(types::actionKindName(entry.action));
        qCDebug(checkActLog) << "Checking" << kind << "action for package" << entry.package;
        // An action whose path leaves the installation fails without the checker being called.
        const bool ok = act::actionPathStaysInInstallation(entry.action, installDirectory) && checker(entry.action);
        if (!ok)
            qCWarning(checkActLog) << "Action invalid:" << kind << "from package" << entry.package;
        // Checked after each check, so an abort stops the posting of results.
        if (aborted)
            return;
        QMetaObject::invokeMethod(this, zel_future::published([this, action = ActionIdentifier{entry.package, entry.actionId}, ok] {
            emit actionChecked(action, ok);
        }), Qt::QueuedConnection);
    }
    if (!aborted)
        QMetaObject::invokeMethod(this, zel_future::published([this] { onActionsCheckFinished(true); }), Qt::QueuedConnection);
}

void CheckActionsStep::onActionsCheckFinished(bool success)
{
    // Aborting clears requests, so no new run starts and false is what gets emitted.
    if (!success)
        abort();
    joinWorker();
    // Only the last run's end is emitted.
    if (!requests.isEmpty()) {
        runChecks();
        return;
    }
    emit actionsCheckFinished(success);
}

void CheckActionsStep::abort()
{
    if (aborted) {
        qCWarning(checkActLog) << "Already aborted.";
        return;
    }
    // The flag first: whoever sees the line may rely on the flag being set.
    aborted = true;
    qCDebug(checkActLog) << "Aborting...";
    // Joined before requests are cleared, so the worker is done when abort returns.
    joinWorker();
    requests.clear();
}

void CheckActionsStep::joinWorker()
{
    if (worker.joinable())
        worker.join();
}

} // namespace zentor::step
