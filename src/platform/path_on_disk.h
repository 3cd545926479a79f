#pragma once

#include <QString>

#include <optional>

namespace zentor::platform {

// Where a path leads on disk: every link on the way followed, and each ".."
// taken from where the link before it led, as the system does when the path
// is used, as far as the path exists. The part that does not exist yet is
// added as written, with its "." and ".." applied to the text, as it will
// lead once it is made: a ".." that climbs out of it is back where things
// exist, and a link met from there is followed again ("new/../link/x" leads
// where "link/x" does). A relative path is taken from the current folder.
QString pathOnDisk(const QString& path);

// The first entry of the path on disk (pathOnDisk), from "/" down, that
// stands and is no folder: what no folder can be made at or below. Nothing
// when every entry that stands is a folder.
std::optional<QString> firstNonFolderOn(const QString& pathOnDisk);

// Whether the path on disk of place is the one of folder or lies below it.
bool leadsInto(const QString& place, const QString& folder);

// Whether one clean absolute path is the other or lies below it, as text.
bool isSameOrBelow(const QString& path, const QString& folder);

} // namespace zentor::platform
