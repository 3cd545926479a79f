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

// Removes the installation's folders of what runs moved aside to undo their
// changes (step/moved_aside_places.h), which only runs holding the
// installation make, and under names of the program's own: whatever a run
// cut short left there, once recovered, is of no more use. What a change
// still open in the installation journal moves stays, with the folder that
// holds it. For a run that holds the installation, whatever temporary folder
// it was given, once the runs cut short are recovered.
void removeMovedAsideLeftovers(const registry::PackageRegistry& registry, const QString& installDir);

} // namespace zentor::op
