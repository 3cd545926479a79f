#pragma once

#include <QString>
#include <QStringList>

namespace zentor::types {

// The registry database's file in the installation directory.
QString registryFileName();
// The temporary folder's place in the installation directory, unless the run
// names another.
QString temporaryFolderName();

// The folder of the installation's temporary folder (temporaryFolderName)
// that keeps what runs move aside to undo their changes, from every place on
// the installation's file system, whatever temporary folder a run is given:
// it outlives a reboot that empties a temporary folder elsewhere.
QString movedAsideFolderName();
// The folder that keeps the same in a folder of packages' files that lies on
// another file system (the device-metadata store, say), at its top: a name
// of the program's own, which no package may take there, and neither the
// names that begin with it and a "-", which each installation's own such
// folder has. Earlier versions kept what every installation moved aside in
// the one folder of this name.
QString foreignMovedAsideFolderName();

// The lock file that keeps other runs off a directory while a run changes the
// installation: in the installation directory and in the temporary folder.
QString lockFileName();

// The lock that the guard of a self-upgrade's check of its new program
// holds for as long as it lives, in the installation directory: a later run
// tells by it whether the guard of a run cut short still runs.
QString programCheckLockFileName();

// zentor's own entries directly in an installation directory: the registry
// and its companions, the files its creation, its copy for other users and a
// change of its schema make beside it (see types/own_names), the lock files
// and the temporary folder. No package may put a file or link on or below
// one of them, and they are what the directory may hold when only zentor's
// own files are left.
const QStringList& reservedInstallationEntries();

// Whether a path relative to the installation directory ("a/b", "/"
// between parts) is one of the reserved entries or lies below one. Letter
// case is ignored: where packages are installed, it names the same file.
bool isReservedInstallationPath(const QString& relativePath);

// Whether a package may not put a file or link at a path below one of its
// roots ("a/b"): one of the reserved entries or below one where the root is
// the installation directory, and wherever it is, the folders that keep
// what runs move aside (foreignMovedAsideFolderName) and a path with a
// part named as zentor's temporaries are, which zentor makes beside a file
// it replaces and takes for its own. Letter case is ignored.
bool isOwnPlace(const QString& relativePath, bool belowInstallationDirectory);

} // namespace zentor::types
