#pragma once

#include <QString>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// Removes what runs cut short left in the temporary folder: the working
// files they wrote down (see working_files.h), and the packages kept for a
// postponed operation that no longer exists (see postponed_leftovers.h). For
// a run that holds the installation and its temporary folder, once the runs
// cut short are recovered, before it makes anything there.
void removeRunLeftovers(registry::PackageRegistry& registry, const QString& tempDir);

} // namespace zentor::op
