#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <expected>

namespace zentor::platform {

// A file that this call makes at the path, empty and open for writing, with
// exactly the mode whatever the umask: never a file that stood there, nor
// what a link there leads to (EEXIST then), nor one of a name that a NUL in
// the path cuts short (EINVAL). The errno value on failure, with nothing made.
std::expected<FileDescriptor, int> createNewFile(const QString& path, unsigned mode);

} // namespace zentor::platform
