#pragma once

#include "op/operation.h"
#include "setup/setup_context.h"

#include <memory>

namespace zentor::op {

// A command that writes the installation's registry, set up for a user who
// may not change that installation (another user's, whose registry is read
// from its copy): the operation that says so, and which file or folder
// refuses it, before any work is done (a list fetched for nothing, then a
// failure for each write). None when the command may go on, or when there is
// no registry, which the command reports itself.
std::unique_ptr<Operation> refusalOfUnchangeableInstallation(const SetupContext& context);

} // namespace zentor::op
