#pragma once

#include <QtGlobal>

#include <optional>
#include <sys/stat.h>

namespace zentor::platform {

// The process that holds a whole-file lock (flock) on the file, as the
// system lists its locks (/proc/locks): the one that took it, which may have
// handed it on to a child since. Nothing when no such lock is listed, or the
// list cannot be read.
std::optional<qint64> flockHolderOf(const struct stat& file);

} // namespace zentor::platform
