/*
 * Returns a RefusedOperation with util::installationChangeRefusal's text for the installation
 * directory, or null; the first function skips the check without a registry, the second checks
 * regardless.
 */
#include "setup/installation_change.h"

#include "op/refused_operation.h"
#include "util/working_directories.h"

namespace zentor::op {

std::unique_ptr<Operation> refusalOfUnchangeableInstallation(const SetupContext& context)
{
    if (!context.registry)
        return nullptr;
    return refusalOfUnchangeableInstallationFiles(context);
}

std::unique_ptr<Operation> refusalOfUnchangeableInstallationFiles(const SetupContext& context)
{
    const std::optional<QString> refusal = util::installationChangeRefusal(context.options.installDir);
    if (!refusal)
        return nullptr;
    return std::make_unique<RefusedOperation>(*refusal, context.io);
}

} // namespace zentor::op
