#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <expected>

namespace zentor::platform {

// A private folder beside a file, in which another writer makes what is to
// take the file's place: one that leaves files of names of its own beside
// what it writes (Qt's settings write a file through a lock file and a
// temporary of their own), which a kill would leave among the user's files.
// Here they stay inside the folder. The folder is named and locked as the
// program's temporaries are (see freshReplacementPath): only its owner may
// enter it (0700), it is locked while it lives, and it goes with all it
// holds when it goes; what a kill leaves, removeUnfinishedReplacements
// removes.
class ReplacementFolder {
public:
    // The errno value on failure, with nothing made.
    static std::expected<ReplacementFolder, int> createBeside(const QString& targetPath);

    ReplacementFolder(ReplacementFolder&& other) noexcept;
    ReplacementFolder& operator=(ReplacementFolder&&) = delete;
    ReplacementFolder(const ReplacementFolder&) = delete;
    ReplacementFolder& operator=(const ReplacementFolder&) = delete;
    ~ReplacementFolder();

    // Where the writer makes the replacement: the target's name in the folder.
    QString filePath() const;

    // Renames the replacement over the target in one step and flushes the
    // target's folder, so that the new name survives a power cut. The errno
    // value of what failed; the target is then as it was unless the rename
    // was made.
    std::expected<void, int> putInPlace();

private:
    ReplacementFolder(FileDescriptor folder, QString folderPath, QString targetPath);

    FileDescriptor folder; // locked while it lives
    QString folderPath;
    QString targetPath;
};

} // namespace zentor::platform
