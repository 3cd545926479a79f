#pragma once

#include "op/operation.h"
#include "platform/directory_lock.h"
#include "platform/owner_only_lock.h"
#include "registry/package_registry.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <vector>

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// Keeps every other run off the directories of a run that changes an
// installation, for as long as the run lasts. Two runs at once would clean
// each other's temporary folders away, the old files an upgrade keeps for its
// rollback among them, and race each other in the registry.
//
// The lock is the lock file of each directory, which only its owner can open:
// another user cannot hold it and so cannot stop a run. Each directory is
// also held shared, which keeps out an earlier version of this program (it
// locked the directories themselves, exclusively) started while a run goes
// on; that hold is not needed, since anyone may take the directory's lock.
//
// A run opens the registry before it takes the lock: the registry given is
// that one (none for a run that opened none). Another run that replaced it
// in between (reset-registry) leaves this run's registry a file that no
// later run reads; the lock is then refused, and the run changes nothing.
class InstallationLock {
public:
    // Locks the installation directory and the temporary directory (made
    // when missing, and judged again then: see util::makeSafeFolder), both
    // as the run resolved them at start. The error is the text for the user
    // when another run holds either, or when one cannot be made or locked,
    // or when the registry was replaced.
    static std::expected<std::shared_ptr<InstallationLock>, QString>
    acquire(const QString& installDir, const QString& tempDir, const registry::PackageRegistry* registry);
    // The installation directory alone, for a run that writes no temporary
    // files: it keeps every run that changes the installation out all the same.
    static std::expected<std::shared_ptr<InstallationLock>, QString> acquire(const QString& installDir,
                                                                              const registry::PackageRegistry* registry);

    // The installation directory's lock (acquire), held for the operation
    // until it finishes; none where it is refused, which the front end is
    // told as a warning.
    static std::shared_ptr<InstallationLock> holdFor(Operation& operation, io::InputOutput& io,
                                                     const QString& installDir,
                                                     const registry::PackageRegistry* registry);

    // Lets the next run in, for every holder of the lock.
    void release();

private:
    static std::expected<std::shared_ptr<InstallationLock>, QString>
    lockAll(const QStringList& directories, const registry::PackageRegistry* registry);

    std::vector<platform::OwnerOnlyLock> locks;
    std::vector<platform::DirectoryLock> sharedDirectories;
};

} // namespace zentor::op
