#pragma once

#include "step/change_record.h"

#include <QStringList>

namespace zentor::step {

// The record with what stands at each move's origin now, for the journal
// before the moves: a file's identity, nothing there, or unknown where the
// move goes to another device.
ChangeRecord withOriginIdentities(ChangeRecord record);

// Undoes, on disk, the part of a package change's step that was done before
// it was cut short (see ChangeRecord): newest first, the links it made go,
// every file that moved goes back, the links it removed come back and the
// folders it made go while empty. A link it made in place of one it removed
// (the same path in both) is replaced by the removed one in one step, so
// that the path never stands empty; what a replacement cut short left beside
// it goes. A file moves back only when it is the one that moved, as far as
// its origin's identity tells: one that stands where nothing stood is left
// alone, and another file in place of the one that moved stays where it is,
// as a failure. Safe to run again over the same record. What could not be
// put back, one text each; empty when all is back.
QStringList undoChange(const ChangeRecord& record);

// The links of the record alone, undone as undoChange undoes them.
QStringList undoLinks(const ChangeRecord& record);

// Brings to disk the names of every folder the record's moves and links put
// a name into, so that a commit that relies on them outlasts a power cut.
// What could not be synced, one text each.
QStringList syncTouchedFolders(const ChangeRecord& record);

} // namespace zentor::step
