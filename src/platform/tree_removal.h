#pragma once

#include "platform/path_steps.h"

#include <QString>
#include <expected>

namespace zentor::platform {

// What a removal takes away of the folder it is given.
enum class RemovalScope {
    Everything,      // the folder (or whatever stands at the path) and everything below
    ContentsOnly,    // everything below; the folder itself stays
    EmptyFolder,     // the folder only when it is empty (ENOTEMPTY otherwise), or a link in its place
    EmptyFolderOnly, // the folder only when it is empty: anything else there stays (ENOTEMPTY, ENOTDIR)
};

// The first entry that stayed, and why.
struct RemovalFailure {
    QString path;
    int code = 0; // errno value
    QString message() const;
};

// Removes what stands at path without ever following a link: a link, at the
// path or anywhere below it, goes as a link and what it points to stays. The
// walk goes from directory descriptor to directory descriptor and never
// re-walks a path from the top, so a link swapped in for a folder while the
// walk runs is removed like any link. Links in the path's own parent folders
// are followed, as for any path the caller names.
//
// Nothing at path counts as removed. With ContentsOnly, path must be a folder
// (a link or file there is refused with ENOTDIR). An entry that cannot go does not stop
// the walk; the first such entry is reported.
std::expected<void, RemovalFailure> removeTree(const QString& path, RemovalScope scope = RemovalScope::Everything);

// The same for what subPath names below the folder root, where the walk
// cannot leave root: each folder on the way down is opened from the one above
// without following a link, and a link on the way fails the removal (ELOOP or
// ENOTDIR) with nothing removed. subPath is relative and never climbs ("..",
// EINVAL); an empty subPath with ContentsOnly empties root itself. A NUL in
// root or subPath, which would end the name the system is given, fails the
// removal with EINVAL.
std::expected<void, RemovalFailure> removeTreeBelow(const QString& root, const QString& subPath,
                                                    RemovalScope scope = RemovalScope::Everything);
// The same for a path below root judged as its steps, which the walk hands to
// the system as they are.
std::expected<void, RemovalFailure> removeTreeBelow(const QString& root, const PathSteps& steps,
                                                    RemovalScope scope = RemovalScope::Everything);

} // namespace zentor::platform
