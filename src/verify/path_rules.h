#pragma once

#include <QString>

namespace pkgverify {

// A relative path that names something inside its tree: not empty, no leading
// "/", no empty, "." or ".." component, and no backslash or colon (which would
// be separators or drive letters where packages are installed).
bool isContainedRelativePath(const QString& path);

// Whether a link's target, resolved against the folder of the link, stays
// within the tree the link lies in. linkPath is relative to that tree's root.
// An absolute target (a leading separator or a drive) never does.
bool targetStaysInTree(const QString& linkPath, const QString& target);

} // namespace pkgverify
