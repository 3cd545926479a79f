#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace zentor::platform {

// An entry as the *at calls of the system name it: a name in a folder that
// is open, so that a call acts in that very folder whatever its path leads
// to by now, or, with the folder AT_FDCWD, a path as a call by path takes it.
// The folder's descriptor is the caller's, open for as long as the entry is
// used.
struct EntryAt {
    int folder;
    QByteArray name;

    // The entry of another name in the same folder.
    EntryAt beside(const QByteArray& otherName) const;
    // The entry's own name: the name's last part, after any "/".
    QByteArray fileName() const;
};

// The entry at the path, taken as a call by path takes it.
EntryAt entryAtPath(const QString& path);

// Makes the names of the entry's folder durable: a name given or taken there
// reaches the disk before this returns (fsync of the folder itself). The
// errno value on failure.
std::expected<void, int> syncFolderOf(const EntryAt& entry);

// Whether anything stands at the entry: a link counts, dangling or not.
bool isOccupied(const EntryAt& entry);
// The same where the system can tell: nothing stands there when it finds no
// such entry or a part of the way that is no folder; any other failure (a
// folder on the way that may not be searched) leaves it open, and is the
// errno value.
std::expected<bool, int> occupancy(const EntryAt& entry);
// Whether a folder itself stands at the entry (a link to one is no folder).
bool isFolder(const EntryAt& entry);

} // namespace zentor::platform
