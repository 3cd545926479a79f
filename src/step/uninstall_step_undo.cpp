// Putting removed packages back: abort in upgrade mode returns every package
// the step removed, each as a change of its own in the installation journal,
// and registers them all in one commit with the undoing of the packages the
// run installed.
#include "step/uninstall_step.h"

#include "platform/stop_point.h"
#include "step/change_undo.h"
#include "step/uninstall_logging.h"

namespace zentor::step {

void UninstallStep::abort()
{
    if (aborted) {
        qCWarning(uninstallLog) << "Already aborted.";
        return;
    }
    qCDebug(uninstallLog) << "Aborting...";
    pending.clear();
    working = false;
    aborted = true;
    if (upgrade)
        rollback();
}

void UninstallStep::rollback()
{
    // Oldest first: the operations rely on this order.
    bool everyOnePutBack = true;
    for (UninstalledRecord& record : removedPackages) {
        qCDebug(uninstallLog) << "Rolling back" << record.packageName << "uninstalled package...";
        everyOnePutBack = putBack(record) && everyOnePutBack;
    }
    // A package put back could need the one that stays out: the run is
    // undone by none, what it installed stays, and what it removed stays out.
    if (!everyOnePutBack) {
        qCCritical(uninstallLog) << "Not undoing the run: a removed package cannot be put back.";
        journal.get().abandonUndoing();
        emit rolledBack();
        return;
    }
    platform::stopPoint("before-commit");
    if (!journal.get().commitUndoing())
        qCCritical(uninstallLog) << "Failed to put the removed packages back: the registry keeps what it had, and "
                                    "so do the files.";
    emit rolledBack();
}

bool UninstallStep::putBack(UninstalledRecord& record)
{
    const QString& name = record.packageName;
    const std::optional<int> replacing = journal.get().takenOutReplacement(name);
    if (record.replaced && !replacing && journal.get().replacedPackage(name)) {
        // The new version never got registered: the old one still is, and
        // only its files come back.
        undoRemoval(name, record.change, record.entry);
        return true;
    }
    if (record.replaced && !replacing) {
        qCCritical(uninstallLog) << "The new version of" << name << "stays: it was not taken back.";
        return true;
    }
    // Registered anew, in place of the new version the install step took
    // back, if any: the package gets a new id; its action rows follow it.
    const ChangeRecord putting = record.change.reversed();
    if (!journal.get().record(name, putting)) {
        qCCritical(uninstallLog) << "Not putting" << name << "back: the installation journal could not be written.";
        return false;
    }
    // Every file that can come back does, whatever stands in the way of another.
    PlaceRoots roots(installDir, uninstallLog());
    for (const QString& failure : undoChange(record.change, roots))
        qCWarning(uninstallLog) << "Failed to put back a file of" << name << ":" << failure;
    for (const QString& failure : syncTouchedFolders(putting))
        qCWarning(uninstallLog) << "Failed to bring the moves to disk:" << failure;
    // Its uninstall actions ran: back, it has its install actions to run.
    if (const std::optional<PendingInstallActions> actions = journal.get().uninstallActionsRun(name))
        journal.get().setPendingInstallActions(name, *actions);
    journal.get().deferUndoing(name, [this, &record](const dovrel4::util::TransactionGuard& transaction)
                                   -> std::expected<void, QString> {
        const auto packageId = registry->registerInstalledPackage(record.package, transaction);
        if (!packageId) {
            qCCritical(uninstallLog) << "Failed to register" << record.packageName << "again:" << packageId.error().message;
            return std::unexpected(packageId.error().message);
        }
        if (!record.actionRows.write(*registry, *packageId)) {
            qCCritical(uninstallLog) << "Failed to restore the actions of" << record.packageName;
            return std::unexpected(QStringLiteral("the actions of %1 could not be restored").arg(record.packageName));
        }
        return {};
    });
    return true;
}

} // namespace zentor::step
