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
#include "sql/transaction_guard.h"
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
// the requested names into a plan, then runs it stage by stage (Stage, in run
// order), each stage driving one step. Every run that gets past the registry
// check leaves a row in the operation history.
//
// How one stage follows another is written in one function, moveOn; how the
// run leaves that way in another, unwind: the stages entered so far are
// undone, the newest first, before the clean-up. An abort request takes
// effect between stages and at the next report of the install and of the
// actions steps. The answer postpone keeps what was prepared in the registry
// and schedules a continued run after the next system start, which starts at
// the uninstall actions.
class PkgOperation : public Operation {
    Q_OBJECT
public:
    // The stages of a run, in the order they run. A stage with nothing to do
    // ends at once or is passed by.
    enum class Stage {
        Calculation,
        // Download, validation and unpacking of every package to install.
        Preparation,
        // Programs holding files of the packages about to be removed.
        LockedFilesCheck,
        // What to do about them, asked or preset; postpone ends the run here.
        LockedFilesQuestion,
        UninstallActions,
        Uninstall,
        Install,
        InstallActions,
        // After the front end's restart command on the way forward; the run
        // then reports and ends.
        Cleanup,
    };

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
    // The package URLs as typed, their logins hidden, for the message that
    // refuses them: a URL read from a text may be a repaired one.
    void setPackageUrlTexts(const QStringList& texts) { packageUrlTexts = texts; }
    void setRemoveNames(const QVector<PackageName>& names) { removeNames = names; }
    void setRestartUiCommand(const QStringList& command) { restartUiCommand = command; }
    void setCleanupInstallDir(bool cleanupInstallDir) { this->cleanupInstallDir = cleanupInstallDir; }
    void setLockedFilesAction(options::LockedFilesAction action) { lockedFilesAction = action; }
    // Logins given for this run: they serve its downloads, a self-upgrade's included.
    void setLoginsForThisRun(RepositoryLogins logins) { authenticator.setLoginsForThisRun(std::move(logins)); }

    void exec() override;
    // Sets the abort flag, which the stages test when their steps report;
    // stops the stages that would not report again.
    void abort() override;

    // The preset answer to the locked-files question for the action; none
    // means asking the user.
    static std::optional<step::LockedFilesWorkaroundChooser::Choice>
    presetLockedFilesChoice(options::LockedFilesAction action);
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
    void onPackageFileRefused(zentor::PackageName name, QString reason);
    void onFoundLockingProcesses(bool success, QVector<zentor::util::ProcessInfo> processes, bool isRebootRequired);
    void onLockedFilesWorkaroundFinished();
    void onLockedFilesWorkaroundError(QString error);
    void onLockedFilesWorkaroundAborted();
    void onLockedFilesWorkaroundPostponed();
    void onUninstallActionRun(zentor::PackageName pkg, zentor::ActionName action, bool success);
    void onUninstallActionsRun(bool success);
    void onUninstalled(zentor::PackageName name);
    void onUninstallError(zentor::PackageName name, zentor::step::UninstallStep::Error error);
    void onUninstallFinished();
    void onInstalled(zentor::PackageName name);
    void onInstallError(zentor::PackageName name, zentor::step::InstallStep::Error error);
    void onInstallFinished();
    void onInstallActionRun(zentor::PackageName pkg, zentor::ActionName action, bool success);
    void onInstallActionsRun(bool success);
    void onActionsProgress(int value);
    void onSystemRebootRequested(zentor::ActionName name);
    // A step has undone its stage: the unwinding goes on.
    void onStageUndone();
    void onCleanedUp(bool cleanedUp);
    // Completes the run's history row; connected to finished.
    void recordResult(bool successful);

private:
    // Writes the run's end into its history row, and with a success the
    // reasons of the packages the user chose, in one transaction; false
    // when the row is left open.
    bool completeHistoryRecord(bool successful);
    // Start.
    bool checkRegistry();
    bool checkPreconditions();
    bool refusePackageUrls();
    bool lockInstallation();
    void createSteps();
    void connectSteps();
    // Where the uninstall step moves the files it removes from the
    // installation's file system: the installation's own folder, whatever
    // temporary folder the run is given.
    QString uninstalledDir() const;
    void schedulePostponedCleanup();
    void applyRepositoryPushChanges();
    void recordChosenReasons(const dovrel4::util::TransactionGuard& transaction);

    // The stages.
    void enter(Stage next);
    void runUninstallActions();
    void moveOn(Stage ended);
    void leaveTheWayForward();
    void unwind();
    step::OperationStep* undoingStep(Stage stage) const;
    // The locked-files question is open: only its answer moves the run on.
    bool isAsking() const;
    void finish(bool successful);

    // Calculation and prepare stages.
    void startCalculation();
    bool dropUninstallablePushes(const step::CalculationResult& result);
    bool checkPlan(const step::CalculationResult& result);
    void startPreparation();

    // Commit stages.
    QStringList unpackedDirs() const;
    void startInstall();
    void runRestartUiCommand();
    bool isRebootRequiredFor(const QString& name) const;
    void rememberReplacedReasons();
    QVector<PackageName> replacedPackages() const;
    QVector<step::InstallStep::InstallRequest>
    dependenciesFirst(const QVector<step::InstallStep::InstallRequest>& requests) const;
    void report();
    void reportError(const QString& message);
    // A failure of a write to the installation or its registry, told with
    // its cause when the disk is full.
    void reportWriteFailure(const QString& message);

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
    void postpone();
    void keepPreparedPackages();
    bool hasPostponedOperation();
    bool savePostponedOperation();
    bool loadPostponedOperation();
    bool checkKeptPackages();
    bool checkNothingOvertaken();
    void deletePostponedOperation();
    PostponedState postponedState() const;
    bool scheduleDelayedRun();
    // The arguments of the program that the task of a postponed run starts.
    QString continuationArguments() const;
    // What the user is told of a run that was postponed: what finishes it,
    // a task or the user.
    QString postponementNotice(bool taskFinishes) const;
    bool isNothingLeftForItsTask() const;
    void deleteContinuationTasks();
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
    // Installed through a push that is withdrawn, and asked for by the user:
    // the user's choice once the run succeeds. A run that fails, rolled back
    // or cut short, leaves them as they came.
    QVector<PackageName> chosenNames;
    QVector<QUrl> packageUrls;
    QStringList packageUrlTexts;
    QVector<PackageName> removeNames;
    QSet<QPair<PackageName, ActionName>> executedActions;
    QStringList restartUiCommand;
    bool cleanupInstallDir = false;
    // Whether the clean-up removed everything scheduled.
    bool cleanedUp = true;
    options::LockedFilesAction lockedFilesAction = options::LockedFilesAction::Ask;
    // What the plan installs, dependencies first, each with the offered
    // entry the plan was made from.
    QVector<PackagePreparation::Request> packagesToPrepare;
    QVector<step::InstallStep::InstallRequest> preparedPackages;
    QVector<PackageName> installedNames;
    QVector<PackageName> uninstallNames;
    RunProgress progress;
    bool rebootRequired = false;
    // The stage under way; none before the first and once the run has ended.
    std::optional<Stage> stage;
    // Every stage entered, in order, the one under way last: what leaving
    // the way forward undoes.
    QVector<Stage> enteredStages;
    bool aborted = false;
    // The run left its way forward: a failure or an abort took effect, or the
    // locked-files stage or a postponement ended it early. It fails.
    bool stopped = false;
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
