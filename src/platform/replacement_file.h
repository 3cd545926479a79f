#pragma once

#include "platform/entry_at.h"
#include "platform/file_descriptor.h"

#include <QString>

#include <expected>

namespace zentor::platform {

// A file that takes the place of another once it is whole: made new under a
// name of its own in the target's folder, private to its owner (nobody else
// can open it, let alone lock it, for as long as it has that name), filled
// by the caller through its path or its descriptor, then flushed to disk,
// renamed over the target in one step and only then given its mode. Readers
// of the target see the old file or the whole new one, never a part, and the
// file they hold open is never written. A replacement dropped before it is
// in place is removed.
//
// While it is filled the file is locked (flock), and the lock goes with the
// process however that ends: a file of that name that no lock holds is the
// leftover of a replacement cut short, one that a lock holds is another
// run's replacement under way, unless others may open it
// (platform/leftover_lock).
class ReplacementFile {
public:
    // Makes the file at temporaryPath (see createNewFile), which gets the
    // mode once it has taken the target's place. What stands at
    // temporaryPath is taken for the leftover of a replacement cut short and
    // removed first (a link as a link), unless a writer holds it locked: then
    // EBUSY, and it stays. The errno value on failure.
    static std::expected<ReplacementFile, int> create(const QString& temporaryPath, const QString& targetPath,
                                                      unsigned mode);
    // The same at a temporary path of the caller's where nothing may stand:
    // whatever does stays, and the answer is EEXIST. The file bears the mark
    // of a temporary of the program's (platform/temporary_mark), under its
    // lock, until it is in place, so that what a replacement cut short leaves
    // is told from any other file of any name; it is locked and marked before
    // it takes the name (createNewFileReadied), so that no kill leaves it
    // there without them.
    static std::expected<ReplacementFile, int> createMarked(const QString& temporaryPath, const QString& targetPath,
                                                            unsigned mode);
    // Makes the file beside the target, named and locked as the program's
    // temporaries are (see freshReplacementPath), so that what a writer cut
    // short leaves is told from a user's file by
    // removeUnfinishedReplacements; nothing that stands anywhere is removed.
    // The errno value on failure.
    static std::expected<ReplacementFile, int> createBeside(const QString& targetPath, unsigned mode);
    // The same beside an entry of an open folder: made, put in place and
    // flushed in that very folder, which the replacement holds open.
    static std::expected<ReplacementFile, int> createBeside(const EntryAt& target, unsigned mode);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Its path; its name in the folder for one made beside an entry of an
    // open folder.
    QString path() const;
    // Open for writing until the replacement goes; the caller does not close it.
    int descriptor() const { return file.get(); }
    // Whether it bears the mark: a file system without extended attributes
    // takes none, and a kill then leaves the file for good.
    bool isMarked() const { return marked; }

    // Flushes the file to disk, renames it over the target, gives it its
    // mode and flushes the folder, so that the new name survives a power
    // cut. The name comes first and the mode after: a kill between the two
    // leaves the whole file at the target, owner-only, never a temporary
    // that others may open (and lock, which a later run would take for a
    // writer at work). The errno value of what failed; the target is then as
    // it was unless the rename was made. NeverReplacing takes only a free
    // name: anything standing at the target by then, come there while the
    // file was filled, stays, and the answer is EEXIST.
    enum class Placing { Replacing, NeverReplacing };
    std::expected<void, int> putInPlace(Placing placing = Placing::Replacing);

private:
    ReplacementFile(FileDescriptor file, FileDescriptor folder, QByteArray temporaryName, QByteArray targetName,
                    unsigned mode);
    // The file's name and the target's, in the folder held, or as paths.
    EntryAt temporary() const;
    EntryAt target() const;

    FileDescriptor file;
    // A copy of the descriptor of the folder the names are in; none for paths.
    FileDescriptor folder;
    QByteArray temporaryName;
    QByteArray targetName;
    unsigned mode;
    bool marked = false;
    bool placed = false;
};

} // namespace zentor::platform
