#pragma once

#include "op/installation_lock.h"
#include "op/operation.h"
#include "op/run_progress.h"
#include "repocomm/front_end_authenticator.h"
#include "step/install_step.h"
#include "types/names.h"

#include <QString>

#include <memory>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::step {
class CleanupStep;
class SelfUninstallStep;
}

namespace zentor::op {

class PackagePreparation;

// Replaces the running package manager by the newest offered version of its
// own package: download, validation with the package manager's checks,
// unpacking, installation beside the installed version (whose links the new
// version's replace, each in one step, once its program is known to be able
// to take over: step::InstallStep::requireProgram), unregistration of the
// old version with its folder's removal scheduled, and finally the command
// run again by the new program (the front end repeats it, or the new program
// is started with the same arguments). Every failure goes to the clean-up,
// which always ends the run.
class SelfUpgradeOperation : public Operation {
    Q_OBJECT
public:
    explicit SelfUpgradeOperation(std::shared_ptr<io::InputOutput> io);
    ~SelfUpgradeOperation() override;

    void setVerifySignatures(bool verifySignatures);
    void setRegistry(registry::PackageRegistry* registry);
    void setInstallDir(const QString& installDir);
    void setTempDir(const QString& tempDir);
    // Logins given for this run, for its downloads.
    void setLoginsForThisRun(RepositoryLogins logins);
    // The lock of the run that hands over; without one the operation takes its own.
    void setInstallationLock(std::shared_ptr<InstallationLock> lock);

    void exec() override;

private slots:
    void onPrepared(bool prepared);
    void onInstalled(zentor::PackageName name);
    void onInstallError(zentor::PackageName name, zentor::step::InstallStep::Error error);
    void onInstallFinished();
    void onSymlinksHandedOver(bool success);
    void onUninstalled(bool success);
    void onCleanedUp(bool cleanedUp);

private:
    bool checkPreconditions();
    bool lockInstallation();
    // Whether the offered version ranks above the newest installed one.
    bool isNewerVersionOffered(const QString& offered) const;
    void createSteps();
    void connectSteps();
    void fail(const QString& message);
    void leaveForCleanup();
    void repeatInvocation();
    // The new version's program, reached through the link it installs.
    QString newProgram() const;
    void startNewProgram();

    registry::PackageRegistry* registry = nullptr;
    std::shared_ptr<io::InputOutput> io;
    Authenticator authenticator;
    QString tempDir;
    QString installDir;
    bool verifySignatures = true;
    // What the run installs: the newer version offered, which the install
    // step holds the package file to.
    QString offeredVersion;
    bool ok = true;
    // The front end does not repeat the command: the new program is started after the clean-up.
    bool startsNewProgram = false;
    RunProgress progress;
    std::shared_ptr<InstallationLock> installationLock;
    std::unique_ptr<PackagePreparation> preparation;
    // Shared by the links' hand-over and the install step; made with them.
    std::unique_ptr<step::InstallationJournal> journal;
    std::unique_ptr<step::InstallStep> installStep;
    std::unique_ptr<step::SelfUninstallStep> selfUninstallStep;
    std::unique_ptr<step::CleanupStep> cleanupStep;
};

} // namespace zentor::op
