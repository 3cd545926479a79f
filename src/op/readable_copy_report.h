#pragma once

#include <QString>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// Makes the registry's readable copy, which other users read, when it is
// due (registry::PackageRegistry::publishReadableCopy). A copy that cannot be
// made fails no run. On a full disk the front end tells it ("Could not make
// the registry's readable copy; other users read an older one: No space
// left on device in ..."), and the log keeps it at the info level, which
// standard error beside the front end does not repeat; otherwise the log
// alone tells it, as a warning.
void publishReadableCopy(const registry::PackageRegistry& registry, io::InputOutput& io, const QString& installDir);

} // namespace zentor::op
