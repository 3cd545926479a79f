#pragma once

#include <QString>
#include <QStringList>

namespace zentor::registry {
class PackageRegistry;
}

// What a run makes in its temporary folder (the folder it downloads into,
// package files, unpacked payloads, the folder its uninstall moves files
// aside into) is written down in the registry before it is made. Whatever
// cuts the run short, a later run of the installation given that folder then
// removes what was made and nothing else: another run's files and the user's
// own stay.
namespace zentor::op {

// Writes the paths down for the temporary folder, only those below it: what
// will stand at each is the run's, whole. A registry that cannot be written
// is logged and the run goes on; cut short, it leaves those files behind.
void recordWorkingFiles(registry::PackageRegistry& registry, const QString& tempDir, const QStringList& paths);
// The same for folders that the run makes to put its files in, where others
// may put theirs: each goes only once it is left empty.
void recordWorkingFolders(registry::PackageRegistry& registry, const QString& tempDir, const QStringList& folders);

// Removes what was written down for the temporary folder, with the folders
// above it that are left empty, and forgets it; what was written down for
// another temporary folder waits for a run given that one. Nothing goes while
// the installation journal holds a change (or cannot be read): undoing it may
// need the files. What a postponed operation keeps (its package files and
// unpacked folders) stays as long as it is stored. Nothing is followed
// through a link: a link in the folder goes as a link, and a path that leads
// through one is no longer what the run made, and is forgotten. For a run
// that holds the installation and its temporary folder.
void removeWorkingFiles(registry::PackageRegistry& registry, const QString& tempDir);

} // namespace zentor::op
