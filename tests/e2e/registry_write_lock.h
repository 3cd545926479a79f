#pragma once

#include <QString>

namespace zentor::support {

// Another program in the middle of a long write to a registry: it holds the
// file's exclusive lock, so that no other process can read or write it, until
// it is released.
class RegistryWriteLock {
public:
    explicit RegistryWriteLock(const QString& registryPath);
    ~RegistryWriteLock();
    RegistryWriteLock(const RegistryWriteLock&) = delete;
    RegistryWriteLock& operator=(const RegistryWriteLock&) = delete;

    bool isHeld() const { return held; }
    // Ends the write without a change.
    void release();

private:
    QString connectionName;
    bool held = false;
};

} // namespace zentor::support
