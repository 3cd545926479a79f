#pragma once

#include "registry/installed_package.h"
#include "registry/package_registry.h"

#include <QString>

#include <vector>

namespace zentor::testing {

// Installed packages with recorded actions, as the install step leaves them:
// each package registered as installed, each action one row written through
// its row record. Every call that fails fails the current test.
class ActionRecorder {
public:
    explicit ActionRecorder(registry::PackageRegistry& registry) : registry(registry) {}

    // An installed package of that name with the given files; its id.
    int installPackage(const QString& name, std::vector<registry::InstalledFile> files = {});

    // One row of any action table for the package (its package_id is set
    // here); the row's id.
    template <class Row>
    int record(int packageId, Row row)
    {
        row.package_id = packageId;
        return insertedId(registry.actionsTable<Row>().insert({row}, {}, &Row::action_id));
    }

private:
    static int insertedId(const std::vector<int>& ids);

    registry::PackageRegistry& registry;
};

} // namespace zentor::testing
