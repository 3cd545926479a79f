#pragma once

#include <QString>

namespace zentor::util {

// Creates linkPath pointing at target, stored exactly as given (a relative
// target stays relative to the link's folder); true when the link exists.
bool createSymbolicLink(const QString& target, const QString& linkPath);

} // namespace zentor::util
