/*
 * Declares one set-up per command: each takes the SetupContext by value with its option record and
 * returns the operation to run, moving the context's front end into it. Some return a
 * RefusedOperation instead, before any work is done, where the user may not change the
 * installation or a stored value is refused.
 */
#pragma once

#include "op/operation.h"
#include "options/package_command_options.h"
#include "options/query_command_options.h"
#include "setup/setup_context.h"

#include <memory>

// One set-up per option record: makes the command's operation and hands it
// the record's values. Each hands the context's front-end reference on.
namespace zentor::op {

// Only a modify request in registry scope can be refused here.
std::unique_ptr<Operation> setupSettingsOperation(SetupContext context, const options::SettingsOptions& record);
std::unique_ptr<Operation> setupInitOperation(SetupContext context, const options::InitOptions& record);
// Refuses on the installation folder and registry file whether or not a registry could be opened.
std::unique_ptr<Operation> setupResetRegistryOperation(SetupContext context,
                                                       const options::ResetRegistryOptions& record);
std::unique_ptr<Operation> setupSearchOperation(SetupContext context, const options::SearchOptions& record);
std::unique_ptr<Operation> setupShowOperation(SetupContext context, const options::ShowOptions& record);
std::unique_ptr<Operation> setupHistoryOperation(SetupContext context, const options::HistoryOptions& record);
std::unique_ptr<Operation> setupCalculateOperation(SetupContext context, const options::CalculateOptions& record);
// Also refused when the stored repository URLs are, with the message that names the key and how to
// mend it.
std::unique_ptr<Operation> setupUpdateOperation(SetupContext context, const options::UpdateOptions& record);
std::unique_ptr<Operation> setupActionsOperation(SetupContext context, const options::ActionsOptions& record);
std::unique_ptr<Operation> setupCheckOperation(SetupContext context, const options::CheckOptions& record);
std::unique_ptr<Operation> setupDownloadOperation(SetupContext context, const options::DownloadOptions& record);
std::unique_ptr<Operation> setupSelfUpgradeOperation(SetupContext context, const options::SelfUpgradeOptions& record);

} // namespace zentor::op
