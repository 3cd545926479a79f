/*
 * Builds the operations of the actions and check commands from their option records.
 * setupActionsOperation first lets refusalOfUnchangeableInstallation stop a user who may not
 * change the installation, then takes either every installed package's name from the registry or
 * the names the user gave, and hands them to an ActionsOperation as install or uninstall actions
 * with the run-only and skip specs. setupCheckOperation hands a CheckOperation the repository URLs
 * of the value that counts and does no refusal check.
 */
#include "act/action_spec.h"
#include "op/actions_operation.h"
#include "op/check_operation.h"
#include "op/operation_logging.h"
#include "setup/command_setups.h"
#include "setup/installation_change.h"

#include <utility>

namespace zentor::op {

namespace {

// Every installed package by name, in the registry's order; none without a
// registry, whose absence the operation reports when it runs.
QVector<PackageName> installedPackageNames(const registry::PackageRegistry* registry)
{
    QVector<PackageName> names;
    // A null registry gives an empty list, so "all packages" without a registry asks for no
    // actions and the operation reports the missing registry when it runs.
    if (!registry)
        return names;
    const registry::PackageSnapshot installed = registry->snapshot(registry::PackageFilter::Installed, {});
    for (const int id : installed.packageIds(registry::PackageFilter::Installed)) {
        // An id the snapshot holds no properties for is skipped rather than giving an empty name.
        if (const types::PackageProperties* properties = installed.properties(id))
            names.append(PackageName(properties->name));
    }
    return names;
}

} // namespace

std::unique_ptr<Operation> setupActionsOperation(SetupContext context, const options::ActionsOptions& record)
{
    qCDebug(lcOperationSetup) << "Setting up ActionsOperation.";
    // Checked before the registry is read, so a refused user gets no package list fetched for
    // nothing.
    if (std::unique_ptr<Operation> refused = refusalOfUnchangeableInstallation(context))
        return refused;
    QVector<PackageName> names;
    if (record.allPackages) {
        qCDebug(lcOperationSetup) << "Fetching installed packages...";
        names = installedPackageNames(context.registry);
        qCDebug(lcOperationSetup) << "Fetching:" << names;
    } else {
        names = record.packages;
        qCDebug(lcOperationSetup) << "User-provided packages:" << names;
    }

    // context.io is moved into the operation here; the registry and the record are still read
    // below.
    auto operation = std::make_unique<ActionsOperation>(context.options.installDir, std::move(context.io));
    operation->setRegistry(context.registry);
    // Any subcommand other than Install is taken as uninstall.
    if (record.subcommand == options::ActionsOptions::Subcommand::Install)
        operation->addInstallActionPackages(names);
    else
        operation->addUninstallActionPackages(names);
    operation->setRunOnlyActions(util::parseActionSpec(record.runOnlyActions));
    operation->setSkipActions(util::parseActionSpec(record.skipActions));
    return operation;
}

std::unique_ptr<Operation> setupCheckOperation(SetupContext context, const options::CheckOptions&)
{
    // repositoryUrls gives only the texts that are URLs as typed and refuses nothing, unlike the
    // requested URLs that the update set-up judges.
    auto operation = std::make_unique<CheckOperation>(context.options.installDir, context.settings.repositoryUrls(),
                                                      std::move(context.io));
    operation->setRegistry(context.registry);
    operation->setTempDir(context.options.tempDir);
    return operation;
}

} // namespace zentor::op
