#pragma once

#include "io/input_output.h"
#include "op/operation.h"
#include "registry/package_registry.h"

#include <QString>

#include <memory>

namespace zentor::op {

// "history": the recorded runs of the package operations, newest first, one
// table per run; with lastOnly just the newest.
class HistoryOperation : public Operation {
    Q_OBJECT
public:
    HistoryOperation(QString installDir, registry::PackageRegistry* registry, std::shared_ptr<io::InputOutput> io,
                     bool lastOnly);

    void exec() override;

private:
    QString installDir;
    bool lastOnly;
    registry::PackageRegistry* registry;
    std::shared_ptr<io::InputOutput> io;
};

} // namespace zentor::op
