#pragma once

#include "op/packages_on_own_names.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <vector>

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

// The installation's folders of what runs moved aside to undo their changes
// (step/moved_aside_places.h) that may go whole, and the installed
// packages' files that keep the others: a folder that holds a file or link
// of an installed package (an earlier version let a package install there)
// stays with it, and so does every folder that exists when the registry
// cannot tell which files its packages hold.
struct MovedAsideFolders {
    QStringList removable;
    // The first file of each package in a folder that stays, by folder.
    std::vector<PackageOnOwnName> packagesFiles;
};
MovedAsideFolders movedAsideFoldersToRemove(const registry::PackageRegistry& registry, const QString& installDir,
                                            const QLoggingCategory& category);

// Removes the installation's folders of what runs moved aside to undo their
// changes (movedAsideFoldersToRemove), which only runs holding the
// installation make, and under names of the program's own: whatever a run
// cut short left there, once recovered, is of no more use. What a change
// still open in the installation journal moves stays, with the folder that
// holds it, and so does a folder that holds an installed package's file:
// that file is returned, for the user to be told. For a run that holds the
// installation, whatever temporary folder it was given, once the runs cut
// short are recovered.
std::vector<PackageOnOwnName> removeMovedAsideLeftovers(const registry::PackageRegistry& registry,
                                                        const QString& installDir);

// What the user is told of an installed package's file that keeps a folder
// of moved-aside files.
QString keptPackageFileWarning(const PackageOnOwnName& file);

} // namespace zentor::op
