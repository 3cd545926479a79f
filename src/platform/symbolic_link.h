#pragma once

#include <QString>
#include <expected>

namespace zentor::platform {

// Creates linkPath as a symbolic link whose stored target is target exactly as
// given (a relative target stays relative); the errno value on failure.
std::expected<void, int> createSymbolicLink(const QString& target, const QString& linkPath);

// The target stored in the link at linkPath, exactly as it was written (not
// resolved); the errno value when linkPath is not a link or cannot be read.
std::expected<QString, int> readSymbolicLink(const QString& linkPath);

// Moves the link at from itself, dangling or not, to the path to, which must
// be free; across volumes the link is made again with the same stored target.
// The errno value on failure, with from left in place.
std::expected<void, int> moveSymbolicLink(const QString& from, const QString& to);

} // namespace zentor::platform
