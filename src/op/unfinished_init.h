#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// Whether the entries of a folder (folderEntries) are none but the lock
// file that the runs of an installation take there: what an init cut short
// before its registry leaves.
bool holdsNothingOfItsOwn(const QStringList& entries);

// Whether the entries of the folder are the registry that an init cut short
// was making, which the next creation of the registry removes first, and
// nothing else but the lock file.
bool holdsOnlyAnUnfinishedRegistry(const QString& folder, const QStringList& entries);

// What an installation directory is when an init that made it was cut short
// before its registry was in place, and what to do about it: a folder that
// holds nothing (holdsNothingOfItsOwn), or only the registry that init was
// making; or that the folder cannot be read (unreadableFolder), which tells
// nothing of what it holds. An empty one that is the current directory is
// named as that, which a command takes when no installation directory is
// named. Nothing for any other folder, one with a registry or without one
// (then missing).
std::optional<QString> unfinishedOrUnreadableFolder(const QString& installDir);

// Tells it, as a warning, after the failure of a command that needs the
// registry; says nothing for any other folder.
void reportUnfinishedOrUnreadableFolder(io::InputOutput& io, const QString& installDir);

} // namespace zentor::op
