#pragma once

#include "registry/package_registry.h"
#include "types/action.h"

#include <optional>
#include <vector>

namespace zentor::registry {

// The action rows of one package in every action table, as stored: what
// re-registering a package needs to give it its actions back, since deleting
// a package's record deletes its rows with it.
class PackageActionRows {
public:
    // Nothing when a table cannot be read.
    static std::optional<PackageActionRows> read(const PackageRegistry& registry, int packageId);

    // Stores every row again for the package, each under a new row id, in
    // the order read; false when a row was not stored.
    bool write(const PackageRegistry& registry, int packageId) const;

private:
    template <class Record>
    using Rows = std::vector<types::ActionRowOf<Record>>;

    types::ForEachActionKind<Rows> rows;
};

} // namespace zentor::registry
