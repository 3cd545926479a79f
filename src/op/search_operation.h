#pragma once

#include "io/input_output.h"
#include "op/operation.h"
#include "registry/package_registry.h"

#include <QString>

#include <memory>

namespace zentor::op {

// "search": one table per installed or offered package whose name, title or
// description matches a regular expression, read from the registry only.
class SearchOperation : public Operation {
public:
    // The installation directory is not used: the registry comes by setRegistry.
    SearchOperation(QString installDir, std::shared_ptr<io::InputOutput> io);

    void setRegistry(registry::PackageRegistry* registry);
    void setPattern(const QString& pattern);
    void setInstalledOnly(bool installedOnly);

    void exec() override;

private:
    // Says that the search failed, and finishes.
    void failSearch();

    QString installDir;
    std::shared_ptr<io::InputOutput> io;
    registry::PackageRegistry* registry = nullptr;
    QString pattern;
    bool installedOnly = false;
};

} // namespace zentor::op
