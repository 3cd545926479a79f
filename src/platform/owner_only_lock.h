#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <chrono>
#include <expected>
#include <optional>
#include <utility>

namespace zentor::platform {

// Why a lock was not taken.
struct LockFailure {
    // EWOULDBLOCK when another handle holds the lock (one of this process
    // included); otherwise the errno value of what failed or was refused.
    int code = 0;
    // What failed or was refused, and why, for the user.
    QString reason;
};

// An exclusive advisory lock on a file that only its owner can open, held by
// the process until the handle goes. The system releases it when the process
// ends however it ends, so a crashed run leaves nothing that blocks the next
// one; programs started meanwhile do not inherit it. Other users cannot open
// the file, so they cannot hold the lock either, and since nobody else may
// write the folder that holds it, nobody else can put another file in its
// place. The file stays when the lock goes: removing it could let two
// holders lock two different files of the same name.
class OwnerOnlyLock {
public:
    // Locks the file name of the folder, made with mode 0600 when missing.
    // Refused: a folder that someone else owns or may write (a folder of
    // root's, or writable by root's group, aside), and a lock file that is a
    // link, no regular file, or someone else's. The caller's own lock file
    // that others may read or write is made private first.
    static std::expected<OwnerOnlyLock, LockFailure> tryLock(const QString& folder, const QString& name);
    // The same, waiting while another handle holds the lock: until the
    // deadline, then EWOULDBLOCK; without one, for as long as it takes. For
    // locks that the owner's own programs hold for moments: nobody else can
    // make it wait.
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    static std::expected<OwnerOnlyLock, LockFailure> lock(const QString& folder, const QString& name,
                                                          Deadline deadline);

    // The open lock file, for a process that this one forks to hold the
    // lock with it, and on after this process has ended (runGuarded): the
    // lock is the open file's, and stays while any process holds it open.
    int descriptor() const { return file.get(); }

private:
    explicit OwnerOnlyLock(FileDescriptor file) : file(std::move(file)) {}
    static std::expected<FileDescriptor, LockFailure> openLockFile(const QString& folder, const QString& name);

    FileDescriptor file;
};

} // namespace zentor::platform
