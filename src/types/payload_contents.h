#pragma once

#include "types/action.h"
#include "types/auxiliary.h"
#include "types/package_properties.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <vector>

namespace zentor {

// Everything read from the zip payload of a package file.
struct PayloadContents {
    struct FileDigest {
        // The entry's path in the archive (the key it is filed under).
        QString path{};
        // SHA-256 of the entry's uncompressed content (32 bytes).
        QByteArray sha256{};
        // Number of uncompressed bytes read.
        qint64 size = 0;

        bool operator==(const FileDigest&) const = default;
    };

    // Parsed meta/package; default when the file was not read.
    types::PackageProperties properties{};
    // Parsed meta/actions.json in file order; empty when absent.
    std::vector<types::Action> actions{};
    // meta/sha2sums: payload path to its expected SHA-256 digest (raw bytes).
    QMap<QString, QByteArray> sha2sums{};
    // Uncompressed sizes of all entries, and of the entries under "data/".
    qint64 totalSize = 0;
    qint64 dataSize = 0;
    // Every file that was read, by its path in the archive.
    QMap<QString, FileDigest> files{};
    // meta/symlinks: link path to target path.
    QMap<QString, QString> symlinks{};
    types::Auxiliary auxiliary{};
    // Paths of the files whose archive entry is flagged as a symbolic link in
    // its Unix file mode: unpacking one would create a link, not a file.
    QSet<QString> linkEntries{};

    bool operator==(const PayloadContents&) const = default;
};

} // namespace zentor
