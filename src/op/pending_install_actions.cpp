/*
 * Runs the install actions left pending for committed packages through one ActionsStep set up with
 * the run's filters, and blocks in a local event loop until the step reports its end. Failed
 * actions are collected as texts, and a reboot request sets rebootRequired.
 */
#include "op/pending_install_actions.h"

#include "step/actions_step.h"

#include <QEventLoop>

#include <atomic>
#include <optional>

namespace zentor::op {

QString installActionFailure(const QString& action, const QString& package)
{
    return QStringLiteral("Failed to run install action \"%1\" for package \"%2\"").arg(action, package);
}

PendingActionsRun runPendingInstallActions(registry::PackageRegistry& registry, const QString& installDir,
                                           const QVector<PackageName>& packages,
                                           const step::PendingInstallActions& actions)
{
    step::ActionsStep step(&registry, installDir);
    step.setRunOnlyActions(actions.runOnly);
    step.setSkipActions(actions.skip);
    PendingActionsRun run;
    // Reported on the worker thread.
    std::atomic<bool> rebootRequested{false};
    // A lambda without a context object runs in the emitting thread, which is why the flag is
    // atomic.
    QObject::connect(&step, &step::ActionsStep::systemRebootRequested,
                     [&rebootRequested](const ActionName&) { rebootRequested = true; });
    // Only failures are kept, each as installActionFailure's text.
    QObject::connect(&step, &step::ActionsStep::actionRun,
                     [&run](const PackageName& package, const ActionName& action, bool success) {
                         if (!success)
                             run.failures.append(installActionFailure(action, package));
                     });
    QEventLoop loop;
    std::optional<bool> allSucceeded;
    // With the loop as context, the end is delivered to the loop's thread, and quitting makes exec
    // return.
    QObject::connect(&step, &step::ActionsStep::actionsRunFinished, &loop, [&](bool success) {
        allSucceeded = success;
        loop.quit();
    });
    // When the step finishes inside this call, allSucceeded is already set and exec is never
    // entered; a quit that came before exec would not end it.
    step.runInstallActions(packages);
    // The step ends at once when there is nothing to run, and when the
    // actions could not be read.
    if (allSucceeded)
        run.loaded = *allSucceeded;
    else
        loop.exec();
    // Read once the step has ended, so no request still to come is missed.
    run.rebootRequired = rebootRequested;
    return run;
}

} // namespace zentor::op
