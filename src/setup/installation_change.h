#pragma once

#include "op/operation.h"
#include "setup/setup_context.h"

#include <memory>

namespace zentor::op {

// A command that writes the installation's registry or runs its actions
// again, set up for a user who may not change that installation (another
// user's, whose registry is read from its copy): the operation that says so,
// and which file or folder refuses it, before any work is done (a list
// fetched for nothing, then a failure for each write or action). None when
// the command may go on, or when there is no registry, which the command
// reports itself.
std::unique_ptr<Operation> refusalOfUnchangeableInstallation(const SetupContext& context);

// The same, with or without a registry, for a command that replaces the
// registry whatever it holds (reset-registry): it refuses what the user may
// not change of the installation's folder and registry file as they are.
std::unique_ptr<Operation> refusalOfUnchangeableInstallationFiles(const SetupContext& context);

} // namespace zentor::op
