#pragma once

#include "io/input_output.h"
#include "op/operation.h"
#include "registry/package_registry.h"

#include <QString>

#include <memory>

namespace zentor::op {

// "reset-registry": replaces the registry of an installation directory by a
// new, empty one; with allowCreate also makes one where none exists. A
// registry that cannot be looked for is neither replaced nor made.
class ResetRegistryOperation : public Operation {
public:
    // An empty architecture stands for the program's own.
    ResetRegistryOperation(QString installDir, QString architecture, std::shared_ptr<io::InputOutput> io);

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
};

} // namespace zentor::op
