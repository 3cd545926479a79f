#pragma once

#include "platform/entry_at.h"
#include "platform/file_descriptor.h"

#include <QString>

#include <expected>
#include <functional>

namespace zentor::platform {

// A file that this call makes at the path, empty and open for writing, with
// exactly the mode whatever the umask: never a file that stood there, nor
// what a link there leads to (EEXIST then), nor one of another name where the
// system would not get the path whole (a NUL in it, a character its bytes
// cannot hold: EINVAL). The errno value on failure, with nothing made.
std::expected<FileDescriptor, int> createNewFile(const QString& path, unsigned mode);
// The same at an entry of an open folder.
std::expected<FileDescriptor, int> createNewFile(const EntryAt& entry, unsigned mode);

// The same file, made ready by the caller (locked, marked, ...) before it can
// be found at the path: where the file system makes files without a name, it
// is made so, handed to ready and only then linked at the path, so that a
// process that ends meanwhile, however it ends, leaves nothing there. Where it
// makes none, the file is made at the path and handed to ready at once. The
// errno value of what failed, ready's included, with nothing made.
std::expected<FileDescriptor, int> createNewFileReadied(const QString& path, unsigned mode,
                                                        const std::function<std::expected<void, int>(int)>& ready);

} // namespace zentor::platform
