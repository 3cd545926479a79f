#pragma once

#include "io/input_output.h"
#include "options/parsed_options.h"
#include "registry/package_registry.h"
#include "settings/settings_store.h"

#include <memory>

namespace zentor::op {

// What every command's set-up may hand to its operation. The registry is
// null when none could be opened; the operations report that themselves.
struct SetupContext {
    std::shared_ptr<io::InputOutput> io;
    const options::ParsedOptions& options;
    SettingsStore& settings;
    registry::PackageRegistry* registry = nullptr;
};

} // namespace zentor::op
