#pragma once

#include "act/action_tables.h"
#include "registry/package_registry.h"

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
    template <class Row>
    using Rows = std::vector<Row>;

    ForEachActionRow<Rows> rows;
};

} // namespace zentor::registry
