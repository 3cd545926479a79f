#include "op/calculate_operation.h"
#include "op/operation_logging.h"
#include "op/refused_operation.h"
#include "op/update_operation.h"
#include "setup/command_setups.h"
#include "setup/installation_change.h"

#include <utility>

namespace zentor::op {

std::unique_ptr<Operation> setupCalculateOperation(SetupContext context, const options::CalculateOptions& record)
{
    using Subcommand = options::CalculateOptions::Subcommand;
    auto operation = std::make_unique<CalculateOperation>(context.options.installDir, std::move(context.io));
    operation->setRegistry(context.registry);
    operation->setWithEmpty(record.withEmpty);
    switch (record.subcommand) {
    case Subcommand::Install:
        operation->setPackagesToInstall(record.packages);
        break;
    case Subcommand::InstallUpgrade:
        operation->setPackagesToInstall(record.packages);
        operation->setUpgrade(true);
        break;
    case Subcommand::Uninstall:
        operation->setPackagesToRemove(record.packages);
        break;
    case Subcommand::Upgrade:
        operation->setUpgrade(true);
        break;
    }
    return operation;
}

std::unique_ptr<Operation> setupUpdateOperation(SetupContext context, const options::UpdateOptions&)
{
    if (std::unique_ptr<Operation> refused = refusalOfUnchangeableInstallation(context))
        return refused;
    // Logins that older versions kept in the stored repository URLs move to
    // the credentials file, and one that no reading takes off is hidden
    // where it is stored, before those URLs are judged: a stored value that
    // is refused below keeps no password where other users read it.
    if (context.registry)
        context.settings.moveRepositoryLoginsToCredentials();
    // Refused before anything is fetched: a stored value that set-config
    // would refuse (written by hand, or by an older version) is never
    // repaired into another URL, which would go to another server.
    const std::expected<QVector<QUrl>, QString> urls = context.settings.requestedRepositoryUrls();
    if (!urls) {
        // Once in the log; the front end shows it, where a warning would
        // reach a terminal's standard error beside it.
        qCInfo(lcOperationSetup).noquote() << urls.error();
        return std::make_unique<RefusedOperation>(urls.error(), context.io);
    }
    auto operation = std::make_unique<UpdateOperation>(context.options.installDir, *urls, std::move(context.io));
    operation->setRegistry(context.registry);
    return operation;
}

} // namespace zentor::op
