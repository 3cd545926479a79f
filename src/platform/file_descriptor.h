#pragma once

#include <expected>

namespace zentor::platform {

// A file descriptor that its holder closes.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return descriptor; }
    bool isOpen() const { return descriptor >= 0; }

private:
    int release();

    int descriptor;
};

// Whether the process can open so many more descriptors now; none stays
// open. The system's reason (EMFILE: too many open files) when it cannot.
std::expected<void, int> descriptorsLeft(int count);

} // namespace zentor::platform
