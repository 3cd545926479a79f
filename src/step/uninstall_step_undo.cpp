// Putting removed packages back: abort in upgrade mode returns every package
// the step removed, each as a change of its own in the installation journal.
#include "step/uninstall_step.h"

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
    for (UninstalledRecord& record : removedPackages) {
        qCDebug(uninstallLog) << "Rolling back" << record.packageName << "uninstalled package...";
        putBack(record);
    }
    emit rolledBack();
}

void UninstallStep::putBack(UninstalledRecord& record)
{
    const QString& name = record.packageName;
    const std::optional<int> replacing = journal.get().takenOutReplacement(name);
    if (record.replaced && !replacing && journal.get().replacedPackage(name)) {
        // The new version never got registered: the old one still is, and
        // only its files come back.
        undoRemoval(name, record.change, record.entry);
        return;
    }
    if (record.replaced && !replacing) {
        qCCritical(uninstallLog) << "The new version of" << name << "stays: it was not taken back.";
        return;
    }
    // Registered anew, in place of the new version the install step took
    // back, if any: the package gets a new id; its action rows follow it.
    const ChangeRecord putting = record.change.reversed();
    const std::expected<int, QString> entry = journal.get().record(name, putting);
    if (!entry) {
        qCCritical(uninstallLog) << "Not putting" << name << "back: the installation journal could not be written.";
        return;
    }
    // Every file that can come back does, whatever stands in the way of another.
    for (const QString& failure : undoChange(record.change))
        qCWarning(uninstallLog) << "Failed to put back a file of" << name << ":" << failure;
    for (const QString& failure : syncTouchedFolders(putting))
        qCWarning(uninstallLog) << "Failed to bring the moves to disk:" << failure;
    const bool registered = journal.get().commit(name, [&](const dovrel4::util::TransactionGuard& transaction) {
        if (replacing && registry->deletePackage(*replacing, transaction))
            return false;
        const auto packageId = registry->registerInstalledPackage(record.package, transaction);
        if (!packageId) {
            qCCritical(uninstallLog) << "Failed to register" << name << "again:" << packageId.error().message;
            return false;
        }
        if (!record.actionRows.write(*registry, *packageId)) {
            qCCritical(uninstallLog) << "Failed to restore the actions of" << name;
            return false;
        }
        return true;
    });
    // The registry keeps what it had: the files go back to where it expects
    // them, or stay in the journal for the next run.
    if (!registered && undoChange(putting).isEmpty())
        journal.get().drop(name, *entry);
}

} // namespace zentor::step
