#include "io/input_output.h"
#include "op/pkg_operation.h"

#include <QTimer>

// An upgrade that finds a newer version of the program itself hands the run
// over to the self-upgrade, which replaces the running program.
namespace zentor::op {

void PkgOperation::startSelfUpgrade()
{
    io->printComment(QStringLiteral("Varo Package Manager update available, starting self upgrade operation"));
    selfUpgradeOperation = std::make_unique<SelfUpgradeOperation>(io);
    selfUpgradeOperation->setRegistry(registry);
    selfUpgradeOperation->setTempDir(tempDir);
    selfUpgradeOperation->setInstallDir(installDir);
    selfUpgradeOperation->setVerifySignatures(verifySignatures);
    selfUpgradeOperation->setInstallationLock(installationLock);
    selfUpgradeOperation->setLoginsForThisRun(authenticator.loginsForThisRun());
    // The run's history row records the self-upgrade's outcome.
    connect(selfUpgradeOperation.get(), &Operation::finished, this,
            [this](bool successful) { emit finished(successful); });
    QTimer::singleShot(0, this, [this] { selfUpgradeOperation->exec(); });
}

} // namespace zentor::op
