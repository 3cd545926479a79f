#pragma once

// SQLite opens its files by name: the database, and beside it its journal,
// write-ahead log and index, whatever stands at those names. A pipe there
// would hold the opening, or its first read, forever; whoever may write the
// folder can put one there.
namespace dovrel4::util {

// Has SQLite open every file without blocking, and refuse (as a missing
// right would: the statement fails) anything but a regular file, a folder
// (which it opens to flush) and the devices it reads itself. Process-wide,
// for every connection opened from then on, Qt's included: call it before
// the first; a second call changes nothing. Through the hook that SQLite's
// unix VFS has offered for its system calls since 3.7.6; without it, nothing
// changes.
void openOnlyRegularDatabaseFiles();

} // namespace dovrel4::util
