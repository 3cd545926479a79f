#pragma once

#include <QString>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// The folder of the temporary directory where a postponed run keeps the
// packages it prepared, for its continued run.
QString postponedPackagesFolder(const QString& tempDir);

// Removes that folder when the registry, read without fail, stores no
// postponed operation: a continued run cut short before its clean-up, or a
// postponement cut short before it stored its plan, left files that nothing
// will ever use. Called by a run that holds the installation lock, once the
// runs cut short are recovered, so that no journal entry needs them.
void removeUnplannedPostponedPackages(const registry::PackageRegistry& registry, const QString& tempDir);

} // namespace zentor::op
