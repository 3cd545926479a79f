/*
 * Builds the PkgOperation behind install, uninstall, upgrade and continuing postponed work.
 * makePkgOperation gives each the shared parts: the front end, registry, temporary and
 * installation directories and this run's logins; each set-up then copies its own record's
 * switches onto it. None of these set-ups asks refusalOfUnchangeableInstallation first, unlike the
 * actions and update set-ups.
 */
#include "act/action_spec.h"
#include "op/operation_logging.h"
#include "op/pkg_operation.h"
#include "setup/command_setups.h"
#include "setup/signature_check_switch.h"

#include <utility>

// The commands that change what is installed all run a PkgOperation.
namespace zentor::op {

namespace {

// Takes the context by reference so it can move the front end out of it; context.io is empty
// afterwards, and the callers read only the record from then on.
std::unique_ptr<PkgOperation> makePkgOperation(SetupContext& context)
{
    auto operation = std::make_unique<PkgOperation>(std::move(context.io));
    operation->setRegistry(context.registry);
    operation->setTempDir(context.options.tempDir);
    operation->setInstallDir(context.options.installDir);
    // These logins serve before the credentials file's, so an override's login is used for this
    // run only.
    operation->setLoginsForThisRun(context.settings.loginsForThisRun());
    return operation;
}

} // namespace

std::unique_ptr<Operation> setupInstallOperation(SetupContext context, const options::InstallOptions& record)
{
    qCDebug(lcOperationSetup) << "Setting up PkgOperation to install packages.";
    auto operation = makePkgOperation(context);
    operation->setSkipAllActions(record.skipAllActions);
    operation->setVerifySignatures(isSignatureCheckEnabled(record.noSignatureCheck));
    operation->setRunOnlyActions(util::parseActionSpec(record.runOnlyActions));
    operation->setSkipActions(util::parseActionSpec(record.skipActions));
    // Names, URLs and the URLs' texts are handed on separately; the operation gets all three as
    // the record holds them.
    operation->setInstallNames(record.packageNames);
    operation->setPackageUrls(record.packageUrls);
    operation->setPackageUrlTexts(record.packageUrlTexts);
    // Install upgrades only when the record asks, while the upgrade set-up always sets it.
    operation->setUpgrade(record.upgrade);
    operation->setRestartUiCommand(record.restartUiCommand);
    operation->setLockedFilesAction(record.lockedFilesAction);
    return operation;
}

std::unique_ptr<Operation> setupUninstallOperation(SetupContext context, const options::UninstallOptions& record)
{
    qCDebug(lcOperationSetup) << "Setting up PkgOperation to uninstall packages.";
    auto operation = makePkgOperation(context);
    operation->setSkipAllActions(record.skipAllActions);
    operation->setRunOnlyActions(util::parseActionSpec(record.runOnlyActions));
    operation->setSkipActions(util::parseActionSpec(record.skipActions));
    // Uninstall names go to the remove list; no signature check is set, since nothing is fetched
    // by name here.
    operation->setRemoveNames(record.packageNames);
    operation->setRestartUiCommand(record.restartUiCommand);
    // Whether the installation folder is cleaned up is the record's choice and is set only for
    // uninstall.
    operation->setCleanupInstallDir(record.cleanupInstallDir);
    operation->setLockedFilesAction(record.lockedFilesAction);
    return operation;
}

std::unique_ptr<Operation> setupUpgradeOperation(SetupContext context, const options::UpgradeOptions& record)
{
    qCDebug(lcOperationSetup) << "Setting up PkgOperation to upgrade packages.";
    auto operation = makePkgOperation(context);
    // No package names are given, unlike install and uninstall.
    operation->setUpgrade(true);
    operation->setSkipAllActions(record.skipAllActions);
    operation->setRunOnlyActions(util::parseActionSpec(record.runOnlyActions));
    operation->setSkipActions(util::parseActionSpec(record.skipActions));
    operation->setVerifySignatures(isSignatureCheckEnabled(record.noSignatureCheck));
    operation->setRestartUiCommand(record.restartUiCommand);
    operation->setLockedFilesAction(record.lockedFilesAction);
    return operation;
}

std::unique_ptr<Operation> setupContinuePostponedOperation(SetupContext context,
                                                           const options::ContinuePostponedOptions&)
{
    qCDebug(lcOperationSetup) << "Setting up PkgOperation to install packages.";
    auto operation = makePkgOperation(context);
    // Only the postponed switch is set; the record carries nothing else that is handed on.
    operation->setContinuePostponed(true);
    return operation;
}

} // namespace zentor::op
