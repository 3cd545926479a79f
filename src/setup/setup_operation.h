#pragma once

#include "io/input_output.h"
#include "op/operation.h"
#include "options/parsed_options.h"
#include "registry/package_registry.h"
#include "settings/settings_store.h"

#include <memory>

namespace zentor::op {

// The one operation of the parsed command, configured but not started.
std::unique_ptr<Operation> setupOperation(const options::ParsedOptions& options,
                                          std::shared_ptr<io::InputOutput> io, SettingsStore& settings,
                                          registry::PackageRegistry* registry);

} // namespace zentor::op
