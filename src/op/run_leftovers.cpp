#include "op/run_leftovers.h"

#include "op/postponed_leftovers.h"
#include "op/working_files.h"

namespace zentor::op {

void removeRunLeftovers(registry::PackageRegistry& registry, const QString& tempDir)
{
    removeUnplannedPostponedPackages(registry, tempDir);
    removeWorkingFiles(registry, tempDir);
}

} // namespace zentor::op
