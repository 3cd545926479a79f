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

} // namespace zentor::act::win
