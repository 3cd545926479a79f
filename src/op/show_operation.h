#pragma once

#include "io/input_output.h"
#include "op/operation.h"
#include "registry/package_registry.h"

#include <QString>

#include <memory>

namespace zentor::op {

// "show": what the registry knows of one package, given by its exact name,
// as one table.
class ShowOperation : public Operation {
    Q_OBJECT
public:
    // The installation directory is not used: the registry comes by setRegistry.
    ShowOperation(QString installDir, std::shared_ptr<io::InputOutput> io);

    void setRegistry(registry::PackageRegistry* registry);
    void setPackageName(const QString& packageName);
    void setShowFiles(bool showFiles);

    void exec() override;

private:
    registry::PackageRegistry* registry = nullptr;
    QString installDir;
    std::shared_ptr<io::InputOutput> io;
    QString packageName;
    bool showFiles = false;
};

} // namespace zentor::op
