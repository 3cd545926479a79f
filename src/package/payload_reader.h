#pragma once

#include "package/package_file.h"
#include "types/payload_contents.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <expected>
#include <optional>

class QuaZip;

namespace zentor {

// Reads the zip payload of a package file: "meta/" holds the meta files,
// "data/" what is installed. Every file read gets a SHA-256 digest and size,
// the archive's sizes are summed, and each meta file goes to its parser.
// Data files are streamed through the digest, so memory does not grow with
// their size; meta files are held whole and bounded in size.
//
// One reader serves one read; the container reader makes it.
class PayloadReader {
public:
    using Error = PackageFile::Error;
    using Result = std::expected<PayloadContents, Error>;

    struct MetaFile {
        QString name;
        // Required when only the meta files are read.
        bool required;
    };

    // The meta files in the order the meta-file read selects them.
    static const std::array<MetaFile, 5> metaFiles;

    // Meta files are parsed in memory; a larger one is refused.
    static constexpr qint64 maxMetaFileSize = 64 * 1024 * 1024;

    // The device is the package file's; it is not owned.
    explicit PayloadReader(QIODevice* device);

    // Every file of the archive, at the payload entry's header position.
    Result readAllFiles(qint64 offset);
    // Only the meta files, selected by name regardless of letter case.
    Result readMetaFiles(qint64 offset);

    // Digest of one whole file, then its parser when its name is exactly
    // that of a meta file.
    std::optional<Error> processFile(const QByteArray& data, const QString& name);

    std::optional<Error> parseProperties(const QString& text);
    std::optional<Error> parseSha2sums(const QString& text);
    std::optional<Error> parseSymlinks(const QString& text);
    std::optional<Error> parseActions(const QString& text);
    std::optional<Error> parseAuxiliary(const QString& text);

private:
    std::optional<Error> openArchive(QuaZip& zip, qint64 offset);
    // Reads the archive's current entry under the given name.
    std::optional<Error> readCurrentEntry(QuaZip& zip, const QString& name);
    Result finish(QuaZip& zip);
    void recordDigest(const QString& name, const QByteArray& sha256, qint64 size);

    PayloadContents contents;
    QIODevice* device;
};

} // namespace zentor
