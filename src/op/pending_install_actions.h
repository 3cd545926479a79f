#pragma once

#include "step/change_record.h"
#include "types/names.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// What running the install actions that committed packages left to run gave.
struct PendingActionsRun {
    // Whether the packages' actions could be read; nothing ran when not.
    bool loaded = true;
    // Per action that failed, what the run tells the user about it.
    QStringList failures{};
    // An action asked for a restart, or failed.
    bool rebootRequired = false;
};

// The text a run gives for an install action that failed.
QString installActionFailure(const QString& action, const QString& package);

// Runs the install actions of the installed packages as the install-actions
// stage of the run that committed them would have, with its filters, and
// waits for them in a local event loop.
PendingActionsRun runPendingInstallActions(registry::PackageRegistry& registry, const QString& installDir,
                                           const QVector<PackageName>& packages,
                                           const step::PendingInstallActions& actions);

} // namespace zentor::op
