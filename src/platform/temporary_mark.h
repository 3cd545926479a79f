#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <expected>
#include <functional>
#include <optional>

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

// A leftover that a lock holds: a run is at work on it.
struct HeldTemporary {
    QByteArray name;
    // The process that holds the lock, where the system tells.
    std::optional<qint64> holder;

    bool operator==(const HeldTemporary&) const = default;
};

// Removes what runs cut short left in the folder: each regular file whose
// name matches, that the running user owns, that has no other name and that
// bears the mark of that very name, unless a lock holds it: such a file
// stays and is told (a run is at work on it). Every other entry stays, a
// link as well. A file is locked while it goes, so that a writer never
// writes into a file that has lost its name.
//
// A marked file that others may open is no writer's any more, and a lock on
// it proves nothing (platform/leftover_lock): it goes whoever holds it. The
// errno value of a folder that cannot be read.
std::expected<QList<HeldTemporary>, int> removeMarkedLeftovers(const QString& folder,
                                                               const std::function<bool(const QByteArray&)>& matches);

} // namespace zentor::platform
