#pragma once

#include <QString>

namespace zentor::util {

// "win32-release-amd64" (or "win32-debug-amd64" with a debug Qt): the
// architecture this program installs packages for.
QString nativeArchitecture();

} // namespace zentor::util
