#pragma once

#include "act/action_spec.h"
#include "op/history_record.h"
#include "op/installation_lock.h"
#include "op/operation.h"
#include "op/package_preparation.h"
#include "op/run_progress.h"
#include "op/self_upgrade_operation.h"
#include "repocomm/front_end_authenticator.h"
#include "resolve/calculate_step.h"
#include "sql/repository.h"
#include "step/actions_step.h"
#include "step/cleanup_step.h"
#include "step/find_locked_files_step.h"
#include "step/install_step.h"
#include "step/installation_journal.h"
#include "step/locked_files_workaround_chooser.h"
#include "step/locked_files_workaround_step.h"
#include "step/uninstall_step.h"
#include "types/locked_files_action.h"
#include "types/names.h"
#include "types/package_enums.h"
#include "util/locked_files_detector.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <memory>
#include <optional>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

struct PostponedState;

// The operation of install, uninstall, upgrade and continue-postponed. It turns
// the requested names into a plan, then drives its steps stage by stage:
// download, validate and unpack every package to install; look for programs
// holding files about to be replaced; uninstall actions; uninstall; install;
// install actions; the front end's restart command; clean-up. Every run that
// gets past the registry check leaves a row in the operation history.
//
// An abort request sets a flag that the stages test when their steps report;
// a stage that was started is rolled back in reverse order (install actions,
// install, the uninstall of an upgrade, uninstall actions) before the
// clean-up. The answer postpone keeps what was prepared in the registry and
// schedules a continued run after the next system start.
class PkgOperation : public Operation {
    Q_OBJECT
public:
    explicit PkgOperation(std::shared_ptr<io::InputOutput> io);

    void setRegistry(registry::PackageRegistry* registry) { this->registry = registry; }
    void setTempDir(const QString& tempDir) { this->tempDir = tempDir; }
    void setInstallDir(const QString& installDir) { this->installDir = installDir; }
    void setSkipAllActions(bool skipAllActions) { this->skipAllActions = skipAllActions; }
    void setVerifySignatures(bool verifySignatures) { this->verifySignatures = verifySignatures; }
    void setRunOnlyActions(const std::optional<act::ActionSpec>& spec) { runOnlyActions = spec; }
    void setSkipActions(const std::optional<act::ActionSpec>& spec) { skipActions = spec; }
    void setUpgrade(bool upgrade) { this->upgrade = upgrade; }
    void setContinuePostponed(bool continuePostponed) { this->continuePostponed = continuePostponed; }
    void setInstallNames(const QVector<PackageName>& names) { installNames = names; }
    void setPackageUrls(const QVector<QUrl>& urls) { packageUrls = urls; }
    void setRemoveNames(const QVector<PackageName>& names) { removeNames = names; }
    void setRestartUiCommand(const QStringList& command) { restartUiCommand = command; }
    void setCleanupInstallDir(bool cleanupInstallDir) { this->cleanupInstallDir = cleanupInstallDir; }
    void setLockedFilesAction(options::LockedFilesAction action) { lockedFilesAction = action; }

    void exec() override;
    // Sets the abort flag; the stages react when their steps report next.
    void abort() override;

    // The preset answer to the locked-files question for a
    // zentor::options::LockedFilesAction value; none means asking the user.
    static std::optional<step::LockedFilesWorkaroundChooser::Choice> presetLockedFilesChoice(int action);
    // The kind and package text of a starting run's history row.
    static HistoryRecord startingHistoryRecord(const QVector<PackageName>& installNames, bool upgrade,
                                               const QVector<PackageName>& removeNames);
    // The row whose record_id is the id; an empty record with id 0 when there is none.
    static HistoryRecord findHistoryRecord(const dovrel4::repo::Repository<HistoryRecord>& table, int id);
    // Writes every column into the record's row; true when exactly one row changed.
    static bool saveHistoryRecord(const dovrel4::repo::Repository<HistoryRecord>& table, const HistoryRecord& record);

private slots:
    void onCalculationDone(zentor::step::CalculationResult result);
    void onCalculationError(zentor::step::CalculateStep::Error error);
    void onPrepared(bool ok);
    void onInstalled(zentor::PackageName name);
    void onInstallError(zentor::PackageName name, zentor::step::InstallStep::Error error);
    void onInstallFinished();
    void onInstallRolledBack();
    void onInstallActionsRun(bool success);
    void onInstallActionRun(zentor::PackageName pkg, zentor::ActionName action, bool success);
    void onInstallActionsFinished();
    void onInstallActionsRolledBack();
    void onUninstallActionRun(zentor::PackageName pkg, zentor::ActionName action, bool success);
    void onUninstallActionsRun(bool success);
    void onUninstallActionsFinished();
    void onUninstallActionsRolledBack();
    void onActionsProgress(int value);
    void onSystemRebootRequested(zentor::ActionName name);
    void onUninstalled(zentor::PackageName name);
    void onUninstallError(zentor::PackageName name, zentor::step::UninstallStep::Error error);
    void onUninstallFinished();
    void onUninstallRolledBack();
    void onCleanedUp(bool ok);
    void onCleanUpSuccess();
    void onCleanUpError();
    void onFoundLockingProcesses(bool success, QVector<zentor::util::ProcessInfo> processes, bool isRebootRequired);
    void onLockedFilesWorkaroundError(QString error);
    void onLockedFilesWorkaroundFinished();
    void onLockedFilesWorkaroundAborted();
    void onLockedFilesWorkaroundPostponed();
    // Completes the run's history row; connected to finished.
    void recordResult(bool successful);

private:
    // Start.
    bool checkRegistry();
    bool checkPreconditions();
    bool refusePackageUrls();
    bool lockInstallation();
    void createSteps();
    void connectSteps();
    void schedulePostponedCleanup();
    void applyRepositoryPushChanges();
    void startFirstStage();

    // Calculation and prepare stages.
    bool checkPlan(const step::CalculationResult& result);
    void startPreparation(const step::CalculationResult& result);

    // Commit stages.
    bool closeLockedFilesPass();
    void proceedToUninstallActions();
    void startInstallStage();
    void runRestartUiCommand();
    bool isRebootRequiredFor(const QString& name) const;
    void rememberReplacedReasons();
    void startCleanup();
    // Ends a stage early: the run then fails.
    void leaveForCleanup();
    void rollBack(step::OperationStep& step);
    void reportError(const QString& message);

    // Abort.
    void stopWaitingStage();

    // History.
    HistoryRecord newHistoryRecord() const;
    bool appendHistoryRecord();
    // The row of a run that ended before it held the installation: complete
    // from the start, never open.
    void recordFailedStart();
    void amendUpgradeHistory(const step::CalculationResult& result);

    // Postponement and self-upgrade.
    void keepPreparedPackages();
    bool hasPostponedOperation();
    bool savePostponedOperation();
    bool loadPostponedOperation();
    void deletePostponedOperation();
    PostponedState postponedState() const;
    bool scheduleDelayedRun();
    bool isRunningFromSelfPackage() const;
    void startSelfUpgrade();

    registry::PackageRegistry* registry = nullptr;
    std::shared_ptr<io::InputOutput> io;
    Authenticator authenticator;
    step::LockedFilesWorkaroundIoChooser lockedFilesChooser;
    QString tempDir;
    QString installDir;
    int historyRecordId = 0;
    QStringList errors;
    bool skipAllActions = false;
    bool verifySignatures = true;
    std::optional<act::ActionSpec> runOnlyActions;
    std::optional<act::ActionSpec> skipActions;
    bool upgrade = false;
    bool continuePostponed = false;
    QVector<PackageName> installNames;
    QVector<PackageName> pushInstallNames;
    QVector<QUrl> packageUrls;
    QVector<PackageName> removeNames;
    QSet<QPair<PackageName, ActionName>> executedActions;
    QStringList restartUiCommand;
    bool cleanupInstallDir = false;
    options::LockedFilesAction lockedFilesAction = options::LockedFilesAction::Ask;
    QVector<step::InstallStep::InstallRequest> preparedPackages;
    QVector<PackageName> installedNames;
    QVector<PackageName> uninstallNames;
    bool installOk = true;
    RunProgress progress;
    bool rebootRequired = false;
    bool aborted = false;
    // The run left its way forward: the preparation failed, an abort took
    // effect, a rollback ran, or the locked-files stage or a postponement
    // ended it early.
    bool stopped = false;
    // The locked-files question is open: only its answer would move on.
    bool lockedFilesPassOpen = false;
    // The reasons of installed packages that this run replaces, read before
    // they are removed, so that the new versions keep them.
    QHash<QString, types::InstallEventSource> replacedReasons;
    // Held from the start to the end of the run, a self-upgrade it hands over to included.
    std::shared_ptr<InstallationLock> installationLock;
    // Shared by the steps that move package files; made with them.
    std::unique_ptr<step::InstallationJournal> journal;
    std::unique_ptr<util::LockedFilesDetector> lockedFilesDetector;
    std::unique_ptr<step::CalculateStep> calculateStep;
    std::unique_ptr<PackagePreparation> preparation;
    std::unique_ptr<step::InstallStep> installStep;
    std::unique_ptr<step::ActionsStep> installActionsStep;
    std::unique_ptr<step::UninstallStep> uninstallStep;
    std::unique_ptr<step::ActionsStep> uninstallActionsStep;
    std::unique_ptr<step::CleanupStep> cleanupStep;
    std::unique_ptr<step::LockedFilesWorkaroundStep> lockedFilesWorkaroundStep;
    std::unique_ptr<step::FindLockedFilesStep> findLockedFilesStep;
    std::unique_ptr<SelfUpgradeOperation> selfUpgradeOperation;
};

} // namespace zentor::op
