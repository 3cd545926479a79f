#pragma once

#include <QString>
#include <expected>

namespace zentor::platform {

// Creates linkPath as a symbolic link whose stored target is target exactly as
// given (a relative target stays relative); the errno value on failure.
std::expected<void, int> createSymbolicLink(const QString& target, const QString& linkPath);

} // namespace zentor::platform
