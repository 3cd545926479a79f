#pragma once

#include <QString>

#include <expected>

namespace zentor::platform {

// An exclusive advisory lock on a directory, held by the process until the
// handle goes; the system releases it when the process ends however it ends,
// so a crashed run leaves nothing that blocks the next one. Programs started
// meanwhile do not inherit it. No file is created: the lock is taken on the
// directory itself.
class DirectoryLock {
public:
    // EWOULDBLOCK when another handle holds the directory (one of this
    // process included); the errno value of anything else that fails.
    static std::expected<DirectoryLock, int> tryLock(const QString& directory);

    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();

private:
    explicit DirectoryLock(int descriptor) : descriptor(descriptor) {}
    void release();

    int descriptor = -1;
};

} // namespace zentor::platform
