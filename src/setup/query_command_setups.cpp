/*
 * Builds the operations of settings, init, reset-registry, search, show and history. A settings
 * request is a variant of print-all, print-one and modify; std::visit picks the configureRequest
 * overload for the alternative held, which passes its key, values and scope on. Only a modify in
 * registry scope and reset-registry are checked for an installation the user may not change, the
 * latter even without a registry. Init gets no registry, and history gets it in its constructor.
 */
#include "op/history_operation.h"
#include "op/init_operation.h"
#include "op/operation_logging.h"
#include "op/reset_registry_operation.h"
#include "op/search_operation.h"
#include "op/settings_operation.h"
#include "op/show_operation.h"
#include "setup/command_setups.h"
#include "setup/installation_change.h"

#include <utility>
#include <variant>

namespace zentor::op {

namespace {

using options::SettingsOptions;

// Printing all options needs nothing beyond the store and registry that setupSettingsOperation
// already set.
void configureRequest(SettingsOperation&, const SettingsOptions::PrintAllOptions&)
{
    qCDebug(lcOperationSetup) << "Setting up SettingsOperation to print all options.";
}

void configureRequest(SettingsOperation& operation, const SettingsOptions::PrintOption& request)
{
    qCDebug(lcOperationSetup) << "Setting up SettingsOperation to print an option.";
    // The option's name is handed on as the key, unchecked here.
    operation.setKey(request.name);
}

void configureRequest(SettingsOperation& operation, const SettingsOptions::ModifyOption& request)
{
    qCDebug(lcOperationSetup) << "Setting up SettingsOperation to modify an option.";
    operation.setKey(request.name);
    // "unset" writes an empty list: the setting is then present but holds nothing.
    operation.setValues(request.unset ? QStringList() : request.values);
    // Global scope maps to 1 and every other scope to 0.
    operation.setScope(request.scope == SettingsOptions::Scope::Global ? 1 : 0);
}

} // namespace

std::unique_ptr<Operation> setupSettingsOperation(SetupContext context, const SettingsOptions& record)
{
    // get_if gives null for both print requests, so only a modify can be refused below.
    const auto* modify = std::get_if<SettingsOptions::ModifyOption>(&record.request);
    // A modify in global scope is not checked for an unchangeable installation.
    if (modify && modify->scope == SettingsOptions::Scope::Registry) {
        if (std::unique_ptr<Operation> refused = refusalOfUnchangeableInstallation(context))
            return refused;
    }
    auto operation = std::make_unique<SettingsOperation>(std::move(context.io), context.options.installDir);
    // The operation gets the address of the store the context refers to, not a copy, so that store
    // has to outlive the operation.
    operation->setStore(&context.settings);
    operation->setRegistry(context.registry);
    // The overload is chosen at compile time for each alternative of the variant; adding an
    // alternative without an overload fails to compile.
    std::visit([&](const auto& request) { configureRequest(*operation, request); }, record.request);
    return operation;
}

std::unique_ptr<Operation> setupInitOperation(SetupContext context, const options::InitOptions& record)
{
    // No registry: the operation creates it.
    return std::make_unique<InitOperation>(context.options.installDir, record.architecture, std::move(context.io));
}

std::unique_ptr<Operation> setupResetRegistryOperation(SetupContext context,
                                                       const options::ResetRegistryOptions& record)
{
    // Checked with or without a registry: a reset replaces the registry whatever it holds, so a
    // missing one is no reason to skip the check.
    if (std::unique_ptr<Operation> refused = refusalOfUnchangeableInstallationFiles(context))
        return refused;
    auto operation = std::make_unique<ResetRegistryOperation>(context.options.installDir, record.architecture,
                                                              std::move(context.io));
    operation->setRegistry(context.registry);
    return operation;
}

std::unique_ptr<Operation> setupSearchOperation(SetupContext context, const options::SearchOptions& record)
{
    auto operation = std::make_unique<SearchOperation>(context.options.installDir, std::move(context.io));
    operation->setRegistry(context.registry);
    // The pattern is handed on as typed; whether it reads as a regular expression is left to the
    // operation.
    operation->setPattern(record.regexp);
    operation->setInstalledOnly(record.installed);
    return operation;
}

std::unique_ptr<Operation> setupShowOperation(SetupContext context, const options::ShowOptions& record)
{
    auto operation = std::make_unique<ShowOperation>(context.options.installDir, std::move(context.io));
    operation->setRegistry(context.registry);
    operation->setPackageName(record.package);
    operation->setShowFiles(record.files);
    return operation;
}

std::unique_ptr<Operation> setupHistoryOperation(SetupContext context, const options::HistoryOptions& record)
{
    // HistoryOperation receives the registry, null or not, in its constructor rather than through
    // setRegistry.
    return std::make_unique<HistoryOperation>(context.options.installDir, context.registry, std::move(context.io),
                                              record.last);
}

} // namespace zentor::op
