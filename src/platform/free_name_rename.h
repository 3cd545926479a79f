#pragma once

#include "platform/entry_at.h"

#include <QString>

#include <expected>

namespace zentor::platform {

// Gives the entry at from (a file, a link as the link, a folder) the path to
// on the same file system, in one step and only while nothing stands at to:
// EEXIST then, and what stands there is neither replaced, written nor
// followed. The errno value on failure, with from left in place; EINVAL for
// a path whose bytes the system would read as another (a NUL ends them).
std::expected<void, int> renameToFreeName(const QString& from, const QString& to);
// The same for entries of open folders.
std::expected<void, int> renameToFreeName(const EntryAt& from, const EntryAt& to);

} // namespace zentor::platform
