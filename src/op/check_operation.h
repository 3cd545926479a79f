#pragma once

#include "io/input_output.h"
#include "op/installation_lock.h"
#include "op/operation.h"
#include "registry/package_registry.h"
#include "step/check_actions_step.h"
#include "types/names.h"

#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>
#include <optional>

namespace zentor::op {

// "check": how much repair the installation needs, sent as the pair
// "RepairMode" with "None", "Light" (some recorded actions are no longer in
// effect), "Regular" (some recorded file is missing) or "Full" (no registry,
// or the actions could not be checked), followed by the packages concerned
// except for "None". Actions are checked only when every recorded file
// exists. First, holding the installation, it recovers what runs cut short
// left (see journal_recovery.h); what it cannot recover makes the answer
// "Regular" with the packages concerned. Then it removes what those runs left
// in the temporary folder (see run_leftovers.h). Otherwise it changes nothing,
// and it finishes with success unless another run holds the installation.
// A user who may not change the installation (util::installationChangeRefusal)
// checks without the lock and without recovering, as long as there is
// nothing to recover: a change left open in the journal, or a readable copy
// of the registry that a run has changed since, stops the check with that
// refusal, as the commands that change the installation stop, since only a
// check that may change it can put that right. Its answer that a repair is
// due then comes after that refusal, and that only such a user can make it.
class CheckOperation : public Operation {
public:
    // The repository URLs are not used.
    CheckOperation(QString installDir, QVector<QUrl> repositoryUrls, std::shared_ptr<io::InputOutput> io);

    void setRegistry(registry::PackageRegistry* registry);
    // Where the runs of the installation keep their temporary files: what
    // the recovery may move there and back, and what postponed runs kept
    // there. The installation's own temporary folder unless set.
    void setTempDir(const QString& tempDir);

    void exec() override;

private:
    void onActionChecked(const step::ActionIdentifier& action, bool success);
    void onActionsCheckFinished(bool success);

    // Both true when they have answered: the lock and the recovery, and the
    // read of the journal without them, which refuses the check with the
    // refusal when it finds something to put right.
    bool putRight();
    bool refuseChangesLeftOpen(const QString& refusal);

    // Where this user may not change the installation, that the repair
    // that the answer calls for is not this user's to make.
    void tellRepairRefused();
    void reportNone();
    void reportLight();
    void reportRegular(const QVector<QString>& packages);
    void reportFull();

    QString installDir;
    QString tempDir;
    std::shared_ptr<io::InputOutput> io;
    registry::PackageRegistry* registry = nullptr;
    QSet<QString> invalidPackages;
    // Why this user may not change the installation, where that is so.
    std::optional<QString> unchangeable;
    std::unique_ptr<step::CheckActionsStep> checkActionsStep;
    std::shared_ptr<InstallationLock> installationLock;
};

} // namespace zentor::op
