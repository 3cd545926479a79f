#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace zentor::support {

// Every entry below the folder, hidden ones included, by its path relative to
// the folder: what it is, its permission bits and, for a file, a digest of its
// bytes; a symbolic link by its target, never followed. Entries whose first
// path part is one of the ignored names are left out. Kept as standard
// strings so that a failed comparison prints readably.
using FileTree = std::map<std::string, std::string>;

FileTree fileTree(const QString& folder, const QStringList& ignored = {});

} // namespace zentor::support
