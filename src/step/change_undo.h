#pragma once

#include "platform/file_identity.h"
#include "step/change_record.h"
#include "step/place_roots.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zentor::step {

// The record with what stands at each move's origin now, for the journal
// before the moves: a file's identity, nothing there, or unknown where the
// move goes to another device.
ChangeRecord withOriginIdentities(ChangeRecord record);

// Whether nothing stands where the folder that a move batch names was, nor
// in the way of one there: the temporary folder of a run cut short that a
// reboot emptied or a cleaner took, say.
bool isGoneFolder(const QString& folder);

// Whether the path names a place below none of the installation's roots, in
// a folder that is gone: where the installation lay when a change was
// written, and lies no more. Undoing makes and removes nothing there.
bool isInAGoneFolder(const QString& path, PlaceRoots& roots);

// Whether the file stood at the place before the changes being undone took
// it away: moved back there by one of them, it is home.
using StoodThereFirst = std::function<bool(const QString& place, const platform::FileIdentity& file)>;

// What undoing a change left undone, one text each.
struct Undoing {
    // What stands in the way or could not be done: a later undoing may still
    // do it, and the change stays open. Old files that a change moved out of
    // the installation and that cannot go back are among them, named where
    // they lie: the open change keeps them from every clean-up.
    QStringList failures{};
    // What no undoing can do any more, for a folder that the change's moves
    // reached is gone: files moved there, which cannot come back, and files
    // moved in from there whose identity is unknown, which stay.
    QStringList beyondReach{};
};

// Undoes, on disk, the part of a package change's step that was done before
// it was cut short (see ChangeRecord): newest first, the links it made go,
// every file that moved goes back, the links it removed come back and the
// folders it made go while empty. A link it made in place of one it removed
// (the same path in both) is replaced by the removed one in one step, so
// that the path never stands empty; what a replacement cut short left beside
// it goes. Links and folders are reached from the roots they lie below, and
// files from the folders their batches name, never through a link on the
// way: one that stands there by now is a failure where something of the
// change may lie beyond it. A file moves back only when it is the one that
// moved, as far as its origin's identity tells: one that stands where nothing
// stood is left alone, and another file in place of the one that moved stays
// where it is, as a failure. Where the folder a batch moved files from is
// gone (a copy unpacked in a temporary folder, say), each file that moved
// into the installation, known by its identity, goes instead, unless it
// stood there first (stoodThere; without it, such a file stays, as a
// failure); a file moved out of the installation, its only copy, stays
// where it lies, as a failure. Where the folder a batch moved files into is
// gone because the installation moved along with its own folder of
// moved-aside files (see movedAsideFolderNow), a file is looked for there by
// its identity, and what stands there of another identity stays, as a
// failure. Safe to run again over the same record.
Undoing undoChangeAsFarAsItGoes(const ChangeRecord& record, PlaceRoots& roots, const StoodThereFirst& stoodThere);
// The same without judging where files stood first: everything left undone
// is a failure, for the next run's recovery, which judges the whole journal.
// Empty when all is back.
QStringList undoChange(const ChangeRecord& record, PlaceRoots& roots);

// The links of the record alone, undone as undoChange undoes them.
QStringList undoLinks(const ChangeRecord& record, PlaceRoots& roots);

// Removes each folder (deepest first) while it is empty, as undoing a change
// removes the folders it made: whatever else came to live there stays.
void removeMadeFolders(const QStringList& folders, PlaceRoots& roots);

// Brings to disk the names of every folder the record's moves and links put
// a name into, so that a commit that relies on them outlasts a power cut.
// What could not be synced, one text each.
QStringList syncTouchedFolders(const ChangeRecord& record);

} // namespace zentor::step
