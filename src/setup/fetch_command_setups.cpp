/*
 * Builds the download and self-upgrade operations; both receive this run's logins from the
 * settings store, which serve before the credentials file's.
 */
#include "op/download_operation.h"
#include "op/operation_logging.h"
#include "op/self_upgrade_operation.h"
#include "repocomm/local_folders.h"
#include "setup/command_setups.h"
#include "setup/signature_check_switch.h"

#include <utility>

namespace zentor::op {

std::unique_ptr<Operation> setupDownloadOperation(SetupContext context, const options::DownloadOptions& record)
{
    auto operation = std::make_unique<DownloadOperation>(context.options.installDir, std::move(context.io));
    operation->setRegistry(context.registry);
    // A package file given by its URL is read from its own folder.
    repocomm::addLocalFolders(record.packageUrls);
    // Set after the package URLs' folders were added as local folders.
    operation->setPackageUrls(record.packageUrls);
    operation->setPackageNames(record.packageNames);
    // The logins given by an override for this run and those still in the registry's URLs, with an
    // override's winning.
    operation->setLoginsForThisRun(context.settings.loginsForThisRun());
    return operation;
}

std::unique_ptr<Operation> setupSelfUpgradeOperation(SetupContext context, const options::SelfUpgradeOptions& record)
{
    qCDebug(lcOperationSetup) << "Setting up SelfUpgradeOperation.";
    auto operation = std::make_unique<SelfUpgradeOperation>(std::move(context.io));
    operation->setRegistry(context.registry);
    operation->setTempDir(context.options.tempDir);
    operation->setInstallDir(context.options.installDir);
    // The record's no-check switch goes through isSignatureCheckEnabled rather than straight into
    // the operation.
    operation->setVerifySignatures(isSignatureCheckEnabled(record.noSignatureCheck));
    operation->setLoginsForThisRun(context.settings.loginsForThisRun());
    return operation;
}

} // namespace zentor::op
