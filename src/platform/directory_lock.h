#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <expected>
#include <utility>

namespace zentor::platform {

// A shared advisory lock on a directory, held by the process until the handle
// goes; programs started meanwhile do not inherit it. Shared holders do not
// stand in each other's way, but a program that wants the directory to
// itself, as earlier versions of this program locked an installation, is
// kept out while any holder has it.
class DirectoryLock {
public:
    // EWOULDBLOCK when another handle holds the directory exclusively; the
    // errno value of anything else that fails.
    static std::expected<DirectoryLock, int> tryShare(const QString& directory);

private:
    explicit DirectoryLock(FileDescriptor descriptor) : descriptor(std::move(descriptor)) {}

    FileDescriptor descriptor;
};

} // namespace zentor::platform
