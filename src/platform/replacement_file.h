#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <expected>

namespace zentor::platform {

// A file that takes the place of another once it is whole: made new under a
// name of its own in the target's folder, private to its owner (nobody else
// can open it, let alone lock it, while it is filled), filled by the caller
// through its path, then given its mode, flushed to disk and renamed over
// the target in one step. Readers of the target see the old file or the
// whole new one, never a part, and the file they hold open is never written.
// A replacement dropped before it is in place is removed.
class ReplacementFile {
public:
    // Makes the file at temporaryPath (see createNewFile), which gets the
    // mode as it takes the target's place. What stands at temporaryPath is
    // taken for the leftover of a replacement cut short and removed first:
    // the caller keeps others from working on the same name meanwhile. The
    // errno value on failure.
    static std::expected<ReplacementFile, int> create(const QString& temporaryPath, const QString& targetPath,
                                                      unsigned mode);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    QString path() const { return temporaryPath; }

    // Gives the file its mode, flushes it to disk, renames it over the
    // target and flushes the folder, so that the new name survives a power
    // cut. The errno value of
    // what failed; the target is then as it was unless the rename was made.
    std::expected<void, int> putInPlace();

private:
    ReplacementFile(FileDescriptor file, QString temporaryPath, QString targetPath, unsigned mode);

    FileDescriptor file;
    QString temporaryPath;
    QString targetPath;
    unsigned mode;
    bool placed = false;
};

} // namespace zentor::platform
