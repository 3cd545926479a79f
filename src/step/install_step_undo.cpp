// Undoing installed packages: abort takes back every package the step
// installed, each as a change of its own in the installation journal, and
// unregisters them all in one commit.
#include "step/install_step.h"

#include "platform/stop_point.h"
#include "step/change_undo.h"
#include "step/install_logging.h"

#include <algorithm>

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
    // A package that stays keeps the others: it may need any of them.
    if (std::find(takenBack.cbegin(), takenBack.cend(), false) == takenBack.cend())
        unregisterTakenBack();
    else
        keepInstalled(takenBack);
    installedRecords.clear();
    QMetaObject::invokeMethod(this, &InstallStep::rolledBack, Qt::QueuedConnection);
}

void InstallStep::unregisterTakenBack()
{
    // A folder that one package made may hold a later one's files: folders
    // go once every package's files are out.
    QStringList createdFolders;
    for (const InstalledRecord& record : installedRecords) {
        qCDebug(installLog) << "Rolling package" << record.packageName << "back...";
        createdFolders += record.change.foldersMade;
        deferUnregistration(record);
    }
    createdFolders = deepestFirst(createdFolders);
    PlaceRoots roots = placeRoots();
    removeMadeFolders(createdFolders, roots);
    for (const QString& failure : syncTouchedFolders({.foldersMade = createdFolders}))
        qCWarning(installLog) << "Failed to bring the removal of folders to disk:" << failure;
    // Every package goes in one commit: the run's packages are all installed
    // or all gone at any moment, and none is left without what it needs.
    // When the run puts removed packages back, their commit is this one.
    if (journal.get().isPutBackExpected())
        return;
    platform::stopPoint("before-commit");
    if (!journal.get().commitUndoing())
        qCCritical(installLog) << "The registry keeps the packages: their files are back in place.";
}

void InstallStep::keepInstalled(const std::vector<bool>& takenBack)
{
    PlaceRoots roots = placeRoots();
    for (std::size_t index = 0; index < installedRecords.size(); ++index) {
        const InstalledRecord& record = installedRecords[index];
        if (!takenBack[index])
            qCCritical(installLog) << "Failed to take" << record.packageName
                                   << "back; it stays installed, and so do the packages installed with it.";
        if (record.undoEntry && undoChange(record.change.reversed(), roots).isEmpty())
            journal.get().drop(record.packageName, *record.undoEntry);
    }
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
    PlaceRoots roots = placeRoots();
    for (const QString& failure : undoLinks(record.change, roots))
        qCWarning(installLog) << "Failed to undo the links:" << failure;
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
                                                    id = record.packageId](const dovrel4::util::TransactionGuard& transaction)
                                                       -> std::expected<void, QString> {
        const std::optional<registry::err::Error> failure = registry->deletePackage(id, transaction);
        if (failure) {
            qCCritical(installLog) << "Failed to unregister" << name << ":" << failure->message;
            return std::unexpected(failure->message);
        }
        return {};
    });
}

} // namespace zentor::step
