#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <expected>
#include <optional>

namespace zentor::winsim {

// The lock of one store of the simulated machine, held while the object
// lives. Several processes (the program and the stand-in tools it starts)
// change the same files; a holder that died leaves a stale lock that the next
// one takes over.
class StoreLock {
public:
    explicit StoreLock(const QString& lockPath);
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // The errno-style reason when the lock could not be taken in time.
    std::expected<void, int> status() const;

private:
    QLockFile lock;
    int error = 0;
};

// The whole contents of a file; no value when it does not exist; the errno
// value when it exists but cannot be read.
std::expected<std::optional<QByteArray>, int> readStoreFile(const QString& path);

// Replaces the file with the contents in one step: a reader sees either the
// old or the new file, never a part of one. The new file waits under a
// temporary name beside it (the file's name, a dot and six letters or
// digits) until it is whole; a writer stopped before the rename leaves it.
std::expected<void, int> writeStoreFile(const QString& path, const QByteArray& contents);

// writeStoreFile for a writer that holds the store's lock, under which no
// other write of the file can be half-way: the temporary files that writes
// of it cut short left beside it (regular files of that name pattern, never
// a link or anything in another folder) are removed first.
std::expected<void, int> writeStoreFile(const StoreLock& lock, const QString& path, const QByteArray& contents);

// Removes the file; a missing file is no error.
std::expected<void, int> removeStoreFile(const QString& path);

} // namespace zentor::winsim
