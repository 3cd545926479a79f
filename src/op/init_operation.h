#pragma once

#include "io/input_output.h"
#include "op/installation_lock.h"
#include "op/operation.h"
#include "op/reset_registry_operation.h"
#include "platform/held_interrupts.h"
#include "platform/made_folders.h"

#include <QString>

#include <memory>
#include <optional>

namespace zentor::op {

// "init": creates the installation directory, restricts who may change it,
// and has a ResetRegistryOperation create its registry. A run that fails
// removes the folders it made; so does a run interrupted (SIGINT, SIGTERM),
// the registry it made first, once it has one.
class InitOperation : public Operation {
public:
    // A relative directory is taken from the current one; an empty
    // architecture stands for the program's own.
    InitOperation(QString installDir, QString architecture, std::shared_ptr<io::InputOutput> io);

    void exec() override;

private:
    // Ends the run with failure after telling the front end why, and
    // removes what it made.
    void fail(const QString& warning);
    // Why a folder that stands at the path already is not taken for the
    // installation: one that is no folder, holds entries, or cannot be read
    // (unreadableFolder: nothing is known of what it holds). Nothing for an
    // empty folder, or one that holds only what an init cut short left.
    std::optional<QString> unusableExistingFolder() const;
    // The failure that an interrupt that came meanwhile makes of the run.
    std::optional<QString> interruption() const;
    // Takes away the registry that this run made, its copy for other users
    // first (a kill meanwhile leaves the registry whole), and tells of one
    // that stays.
    void removeMadeRegistry();
    // Takes away the folders that this run made, so that a failed init can
    // be run again once its cause is gone; tells of one that stays.
    void removeMadeFolders();

    std::shared_ptr<io::InputOutput> io;
    QString installDir;
    QString architecture;
    std::unique_ptr<ResetRegistryOperation> resetOperation;
    // The installation directory and its parents, as far as this run made them.
    platform::MadeFolders madeFolders;
    // Of a folder that stood before the run, from before the registry is
    // made until the run ends.
    std::shared_ptr<InstallationLock> installationLock;
    // From the start of the run until the process ends.
    std::optional<platform::HeldInterrupts> interrupts;
};

} // namespace zentor::op
