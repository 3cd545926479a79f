#pragma once

#include "io/input_output.h"
#include "op/installation_lock.h"
#include "op/operation.h"
#include "registry/package_registry.h"

#include <QString>

#include <memory>

namespace zentor::op {

// "reset-registry": replaces the registry of an installation directory by a
// new, empty one, holding the installation as the runs that change it do
// (InstallationLock): another run that holds it refuses the reset. A
// registry that cannot be looked for is neither replaced nor made.
class ResetRegistryOperation : public Operation {
public:
    // An empty architecture stands for the program's own.
    ResetRegistryOperation(QString installDir, QString architecture, std::shared_ptr<io::InputOutput> io);

    // Init's registry: made only where none stands, never over one, which
    // stays as it is; init holds the installation for it where another run
    // could hold it, so this takes no lock of its own.
    void setAllowCreate(bool allowCreate);
    // The registry that the run opened, if any: a package of it that holds a
    // file where the package manager keeps its own stops the reset, which
    // would remove or replace that file.
    void setRegistry(const registry::PackageRegistry* registry);

    void exec() override;

private:
    // Tells each package that holds a file where the package manager keeps
    // its own; whether there was one.
    bool reportPackagesOnOwnNames();
    // Ends the run with failure after the warning.
    void fail(const QString& warning);

    QString installDir;
    QString architecture;
    bool allowCreate = false;
    std::shared_ptr<io::InputOutput> io;
    const registry::PackageRegistry* registry = nullptr;
    // Held from the reset's start until it ends.
    std::shared_ptr<InstallationLock> installationLock;
};

} // namespace zentor::op
