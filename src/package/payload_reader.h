#pragma once

#include "package/declared_sizes.h"
#include "package/package_file.h"
#include "types/payload_contents.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <expected>
#include <optional>

struct QuaZipFileInfo64;

namespace zentor {

class PayloadArchive;

// Reads the zip payload of a package file: "meta/" holds the meta files,
// "data/" what is installed. Every file read gets a SHA-256 digest and size,
// the archive's sizes are summed, and each meta file goes to its parser.
// Data files are streamed through the digest, so memory does not grow with
// their size; meta files are held whole and bounded in size.
//
// Of several entries of one name the last in archive order counts, in both
// reads as in the extraction (which writes each over the one before): the
// copy of a meta file that installing registers is the copy verification
// compared with meta/sha2sums and judged.
//
// One reader serves one read; the container reader makes it on the payload
// entry's archive.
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
    // The longest link path or target of meta/symlinks read: no path the
    // file system takes is longer, and it bounds what checking one costs.
    static constexpr int maxLinkPathLength = 4096;

    // The archive is not owned and is opened by the reads.
    explicit PayloadReader(PayloadArchive& archive);

    // Every file of the archive.
    Result readAllFiles();
    // Only the meta files, each the last entry of its name regardless of
    // letter case.
    Result readMetaFiles();

    // Digest of one whole file, then its parser when its name is exactly
    // that of a meta file.
    std::optional<Error> processFile(const QByteArray& data, const QString& name);

    std::optional<Error> parseProperties(const QString& text);
    std::optional<Error> parseSha2sums(const QString& text);
    std::optional<Error> parseSymlinks(const QString& text);
    std::optional<Error> parseActions(const QString& text);
    std::optional<Error> parseAuxiliary(const QString& text);

private:
    std::optional<Error> openArchive();
    // Reads the archive's current entry, described by info.
    std::optional<Error> readCurrentEntry(const QuaZipFileInfo64& info);
    // The entry's declared sizes join the sums, unless they are refused.
    std::optional<Error> addSizes(const QuaZipFileInfo64& info);
    Result finish();
    void recordDigest(const QString& name, const QByteArray& sha256, qint64 size);

    PayloadContents contents;
    DeclaredSizes sizes;
    PayloadArchive& archive;
};

} // namespace zentor
