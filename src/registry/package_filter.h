#pragma once

namespace zentor::registry {

// The package type that a query keeps.
enum class PackageFilter {
    Any = 0,
    Installed = 1,
    Repository = 2,
};

} // namespace zentor::registry
