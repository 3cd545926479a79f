// Undoing installed packages: abort takes back every package the step
// installed, each as a change of its own in the installation journal.
#include "step/install_step.h"

#include "step/change_undo.h"
#include "step/install_logging.h"

namespace zentor::step {

void InstallStep::abort()
{
    if (aborted) {
        qCWarning(installLog) << "Already aborted.";
        return;
    }
    qCDebug(installLog) << "Aborting...";
    pending.clear();
    requestedNames.clear();
    pushedNames.clear();
    working = false;
    aborted = true;
    rollback();
}

void InstallStep::rollback()
{
    if (installedRecords.empty()) {
        qCDebug(installLog) << "No packages to roll back.";
        emit rolledBack();
        return;
    }
    // Files and links go back newest first: a device-metadata file that a
    // later package replaced may be an earlier one's, which must be back in
    // its place before that package can put back the file it replaced.
    std::vector<bool> takenBack(installedRecords.size(), false);
    for (std::size_t index = installedRecords.size(); index-- > 0;)
        takenBack[index] = takeBack(installedRecords[index]);
    // The registry entries go oldest first: the operations rely on this
    // order. A folder that one package made may hold a later one's files:
    // folders go at the end.
    QStringList createdFolders;
    for (std::size_t index = 0; index < installedRecords.size(); ++index) {
        InstalledRecord& record = installedRecords[index];
        qCDebug(installLog) << "Rolling package" << record.packageName << "back...";
        if (!record.undoEntry)
            continue;
        if (!takenBack[index]) {
            qCCritical(installLog) << "Failed to take" << record.packageName << "back; it stays installed.";
            const ChangeRecord undoing = record.change.reversed();
            if (undoChange(undoing).isEmpty())
                journal.get().drop(record.packageName, *record.undoEntry);
            continue;
        }
        createdFolders += record.change.foldersMade;
        unregisterTakenBack(record);
    }
    installedRecords.clear();
    removeCreatedFolders(deepestFirst(createdFolders));
    QMetaObject::invokeMethod(this, &InstallStep::rolledBack, Qt::QueuedConnection);
}

bool InstallStep::takeBack(InstalledRecord& record)
{
    const std::expected<int, QString> entry = journal.get().record(record.packageName, record.change.reversed());
    if (!entry) {
        qCCritical(installLog) << "Not rolling back" << record.packageName
                               << ": the installation journal could not be written.";
        return false;
    }
    record.undoEntry = *entry;
    for (const QString& failure : undoLinks(record.change))
        qCWarning(installLog) << "Failed to undo the links:" << failure;
    return record.mover.rollback();
}

void InstallStep::unregisterTakenBack(InstalledRecord& record)
{
    const ChangeRecord undoing = record.change.reversed();
    for (const QString& failure : syncTouchedFolders(undoing))
        qCWarning(installLog) << "Failed to bring the moves to disk:" << failure;
    // The uninstall step puts the replaced version back, and with it the
    // registration: never a moment with neither version registered.
    if (record.replacedVersion) {
        journal.get().setTakenOutReplacement(record.packageName, record.packageId);
        return;
    }
    QString refusal;
    const bool unregistered =
        journal.get().commit(record.packageName, [&](const dovrel4::util::TransactionGuard& transaction) {
            const std::optional<registry::err::Error> failure = registry->deletePackage(record.packageId, transaction);
            if (failure)
                refusal = failure->message;
            return !failure;
        });
    if (unregistered)
        return;
    // The registry keeps the package: so do the files.
    qCCritical(installLog) << "Failed to unregister" << record.packageName << ":" << refusal;
    if (undoChange(undoing).isEmpty())
        journal.get().drop(record.packageName, *record.undoEntry);
}

} // namespace zentor::step
