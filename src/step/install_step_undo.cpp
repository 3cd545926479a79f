// Undoing installed packages: abort takes back every package the step
// installed, each as a change of its own in the installation journal, and
// unregisters them all in one commit.
#include "step/install_step.h"

#include "platform/stop_point.h"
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
    // A folder that one package made may hold a later one's files: folders
    // go once every package's files are out.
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
        deferUnregistration(record);
    }
    installedRecords.clear();
    createdFolders = deepestFirst(createdFolders);
    removeCreatedFolders(createdFolders);
    for (const QString& failure : syncTouchedFolders({.foldersMade = createdFolders}))
        qCWarning(installLog) << "Failed to bring the removal of folders to disk:" << failure;
    // Every package goes in one commit: the run's packages are all installed
    // or all gone at any moment, and none is left without what it needs.
    // When the run puts removed packages back, their commit is this one.
    if (!journal.get().isPutBackExpected()) {
        platform::stopPoint("before-commit");
        if (!journal.get().commitUndoing())
            qCCritical(installLog) << "The registry keeps the packages: their files are back in place.";
    }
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
    removeSymlinks(record.links);
    return record.mover.rollback();
}

void InstallStep::deferUnregistration(const InstalledRecord& record)
{
    for (const QString& failure : syncTouchedFolders(record.change.reversed()))
        qCWarning(installLog) << "Failed to bring the moves to disk:" << failure;
    // The uninstall step puts the replaced version back in the same commit:
    // never a moment with neither version registered.
    if (record.replacedVersion)
        journal.get().setTakenOutReplacement(record.packageName, record.packageId);
    journal.get().deferUndoing(record.packageName, [registry = registry, name = record.packageName,
                                                    id = record.packageId](const dovrel4::util::TransactionGuard& transaction) {
        const std::optional<registry::err::Error> failure = registry->deletePackage(id, transaction);
        if (failure)
            qCCritical(installLog) << "Failed to unregister" << name << ":" << failure->message;
        return !failure;
    });
}

} // namespace zentor::step
