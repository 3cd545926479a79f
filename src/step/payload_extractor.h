#pragma once

#include <QDir>
#include <QSet>
#include <QString>

#include <atomic>
#include <optional>

class QuaZip;
struct QuaZipFileInfo64;

namespace zentor {
class PayloadArchive;
}

namespace zentor::step {

// Extracts the zip payload of a package file into a directory of its own,
// entry by entry, each file streamed in chunks and written as a plain file
// with the permission bits of its entry (set-id bits never). Whatever the
// directory held before is removed first, so nothing of an earlier run can
// redirect a write.
//
// An entry that could land outside the directory (an absolute, "..", drive
// or otherwise unclean name) or that is flagged as a symbolic link fails the
// whole extraction, which then removes the directory again. So does a
// payload whose entries declare more bytes than the directory's file system
// has free: that is judged before anything is written.
class PayloadExtractor {
public:
    struct Failure {
        QString reason;
        // The disk has no room for the payload: the user can do something
        // about that, and is told the reason.
        bool lacksSpace = false;
    };

    // stop is polled between chunks; once it is set the extraction fails.
    explicit PayloadExtractor(const std::atomic<bool>& stop);

    // Nothing on success, which needs at least one extracted file.
    std::optional<Failure> extract(const QString& packagePath, const QString& targetDir);

private:
    std::optional<QString> extractEntries(const QString& packagePath);
    // Whether the target's file system can take what the entries declare.
    std::optional<QString> checkRoom(PayloadArchive& archive);
    std::optional<QString> extractEntry(QuaZip& zip, const QuaZipFileInfo64& info);
    std::optional<QString> extractFile(QuaZip& zip, const QuaZipFileInfo64& info, const QString& path);
    // Creates a folder below the target with its parents, once per extraction.
    bool makeFolder(const QString& relativePath);

    const std::atomic<bool>& stop;
    QDir target;
    // Folders below the target known to exist.
    QSet<QString> folders;
    int files = 0;
    bool lacksSpace = false;
};

} // namespace zentor::step
