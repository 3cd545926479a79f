#pragma once

#include "platform/entry_at.h"

#include <QString>

#include <expected>

namespace zentor::platform {

// Moves the file or link at from to the path to, replacing what stands there
// (a file or a link, never a folder) in one step: at every instant to holds
// either the old entry or the new one, so nothing at to is lost before the
// move has succeeded. Across volumes the entry is copied beside to first,
// under a fresh name that no user's file has (a file as a ReplacementFile
// made beside to, with from's mode; a link under freshReplacementPath), and
// renamed over it; from goes last. Nothing that stands beside to is removed;
// a copy that a kill cut short stays under that name, where
// removeUnfinishedReplacements(to) takes a file for a leftover. The errno
// value on failure, with from left in place; EINVAL for a path whose bytes
// the system would read as another (a NUL ends them), or for a file that is
// neither a regular file nor a link to be copied across volumes.
std::expected<void, int> renameReplacing(const QString& from, const QString& to);

// The same, except that it never replaces anything: whatever stands at to,
// come there at any moment before the copy took the name, stays, and the
// answer is EEXIST (the copy goes, from stays).
std::expected<void, int> moveToFreeName(const QString& from, const QString& to);

// The same two for entries of open folders: the copy is made beside to in
// its folder.
std::expected<void, int> renameReplacing(const EntryAt& from, const EntryAt& to);
std::expected<void, int> moveToFreeName(const EntryAt& from, const EntryAt& to);

} // namespace zentor::platform
