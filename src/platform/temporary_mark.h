#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>

// A temporary file of the program's own is told from other files by a mark
// that the program writes on it, never by its name alone, whose shape a
// user's file may have: an extended attribute that holds the very name the
// file was made under. No file that a user makes, of whatever name, carries
// it by chance, and a marked file that is renamed no longer carries its name.
namespace zentor::platform {

// Marks the open file, made as the entry name of its folder. The errno value
// when the file system keeps no such attribute (ENOTSUP): the file is then
// never taken for a leftover, and a kill leaves it where it is.
std::expected<void, int> markAsTemporary(int descriptor, const QByteArray& name);

// Takes the mark off the open file, once it has a name of its own.
void unmarkTemporary(int descriptor);

// Removes what runs cut short left in the folder: each regular file whose
// name matches, that the running user owns, that has no other name and that
// bears the mark of that very name, unless a lock holds it, which makes the answer EBUSY (a run is
// at work on it) and leaves it. Every other entry stays, a link as well. A
// file is locked while it goes, so that a writer never writes into a file
// that has lost its name. The errno value of a folder that cannot be read.
std::expected<void, int> removeMarkedLeftovers(const QString& folder,
                                               const std::function<bool(const QByteArray&)>& matches);

} // namespace zentor::platform
