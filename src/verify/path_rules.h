#pragma once

#include <QString>

#include <optional>

namespace pkgverify {

// A relative path that names something inside its tree: not empty, no leading
// "/", no empty, "." or ".." component, and no backslash or colon (which would
// be separators or drive letters where packages are installed).
bool isContainedRelativePath(const QString& path);

// A payload path "data/<directory key>/<path inside that key's root>", the
// way files and links are installed.
struct DataPath {
    QString directoryKey;
    QString insideRoot;
};

// The parts of such a path: a known directory key and a path inside its root
// that isContainedRelativePath accepts; nothing for any other path.
std::optional<DataPath> splitDataPath(const QString& path);

} // namespace pkgverify
