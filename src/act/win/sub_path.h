#pragma once

#include <QString>

#include <optional>

namespace zentor::act::win {

// The path below a folder that a package's text names, read as Windows reads
// it ("\" separates like "/") and cleaned of "." and ".." steps, with "/"
// between its parts. No value when the text is empty, absolute (a leading
// separator or drive letter), names the folder itself, or climbs out of it:
// whatever it names lies strictly inside the folder.
std::optional<QString> subPathInside(const QString& text);

// Whether a place below a known folder, with every link on the way followed
// (see platform::pathOnDisk), still lies in that folder, which must exist. A
// folder on the way that a link took the place of would otherwise carry what
// is made or removed there to wherever the link points.
bool reachesInsideFolder(const QString& place, const QString& folder);

} // namespace zentor::act::win
