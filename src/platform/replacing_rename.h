#pragma once

#include <QString>

#include <expected>

namespace zentor::platform {

// Moves the file or link at from to the path to, replacing what stands there
// (a file or a link, never a folder) in one step: at every instant to holds
// either the old entry or the new one, so nothing at to is lost before the
// move has succeeded. Across volumes the entry is copied beside to first and
// renamed over it, and from goes last. The errno value on failure, with from
// left in place; EINVAL for a path whose bytes the system would read as
// another (a NUL ends them).
std::expected<void, int> renameReplacing(const QString& from, const QString& to);

} // namespace zentor::platform
