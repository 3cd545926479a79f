#pragma once

#include "platform/entry_at.h"

#include <QString>
#include <expected>

namespace zentor::platform {

// Creates linkPath as a symbolic link whose stored target is target exactly as
// given (a relative target stays relative); the errno value on failure, EINVAL
// for a target or path whose bytes the system would read as another (a NUL
// ends them), here and in replaceSymbolicLink.
std::expected<void, int> createSymbolicLink(const QString& target, const QString& linkPath);
// The same at an entry of an open folder.
std::expected<void, int> createSymbolicLink(const QString& target, const EntryAt& link);

// Makes linkPath a symbolic link with the stored target, in place of the
// file or link that stands there (never a folder), in one step: the link is
// made under a fresh name in the same folder and renamed over linkPath, so
// that at every instant linkPath holds either what stood there or the new
// link. A free linkPath simply gets the link. The errno value on failure,
// with linkPath as it was.
std::expected<void, int> replaceSymbolicLink(const QString& target, const QString& linkPath);
// The same at an entry of an open folder, the fresh name made in that folder.
std::expected<void, int> replaceSymbolicLink(const QString& target, const EntryAt& link);

// Removes what replacements of the link at the entry that were cut short
// left in its folder: links under the fresh names replaceSymbolicLink gives
// that store target. Anything else there stays; the folder is read and
// changed through its descriptor.
void removeUnfinishedLinkReplacements(const EntryAt& link, const QString& target);

// The target stored in the link at linkPath, exactly as it was written (not
// resolved); the errno value when linkPath is not a link or cannot be read.
std::expected<QString, int> readSymbolicLink(const QString& linkPath);
std::expected<QString, int> readSymbolicLink(const EntryAt& link);

// Removes the link at the entry itself, dangling or not, never what it
// points to: its stored target, as readSymbolicLink gives it, once it went.
// The errno value otherwise (EINVAL where something else than a link stands).
std::expected<QString, int> removeSymbolicLink(const EntryAt& link);

// Moves the link at from itself, dangling or not, to the path to, which must
// be free; across volumes the link is made again with the same stored target.
// The errno value on failure, with from left in place.
std::expected<void, int> moveSymbolicLink(const QString& from, const QString& to);
std::expected<void, int> moveSymbolicLink(const EntryAt& from, const EntryAt& to);

} // namespace zentor::platform
