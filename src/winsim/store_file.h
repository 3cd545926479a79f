#pragma once

#include "platform/owner_only_lock.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

namespace zentor::winsim {

// The name of a store folder's lock file. Hidden, as no record's name is.
QString storeLockName();

// The lock of one store of the simulated machine, held while the object
// lives. Several processes (the program and the stand-in tools it starts)
// change the same files; the system lets go of a holder that dies. The lock
// file, storeLockName in the store's folder, is one that only its owner can
// open (platform::OwnerOnlyLock), so no other user can hold it: the wait is
// for this user's own programs alone.
class StoreLock {
public:
    explicit StoreLock(const QString& folder);
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // The errno value when the lock was refused or not taken in time
    // (EWOULDBLOCK); the refusal is logged with its reason.
    std::expected<void, int> status() const;

private:
    std::expected<platform::OwnerOnlyLock, platform::LockFailure> lock;
};

// The whole contents of a file; no value when it does not exist; the errno
// value when it exists but cannot be read.
std::expected<std::optional<QByteArray>, int> readStoreFile(const QString& path);

// Replaces the file with the contents in one step: a reader sees either the
// old or the new file, never a part of one. The new file waits under a
// temporary name beside it, named and locked as the program's temporaries
// are (platform::ReplacementFile::createBeside), until it is whole; a writer
// stopped before the rename leaves it. What such stopped writes of the file
// left beside it is removed first (platform::removeUnfinishedReplacements:
// never a user's file of another name, a link or anything in another
// folder); no store lock is needed for it, as a write of the file under way
// elsewhere holds its temporary locked, which keeps it. A link at the path
// is replaced, never written through.
std::expected<void, int> writeStoreFile(const QString& path, const QByteArray& contents);

// writeStoreFile for a writer that holds the store's lock, which keeps its
// read, change and write of the file whole against the other writers; the
// write itself is the same.
std::expected<void, int> writeStoreFile(const StoreLock& lock, const QString& path, const QByteArray& contents);

// Removes the file; a missing file is no error.
std::expected<void, int> removeStoreFile(const QString& path);

} // namespace zentor::winsim
