#pragma once

#include "io/input_output.h"
#include "op/operation.h"
#include "op/reset_registry_operation.h"

#include <QString>

#include <memory>

namespace zentor::op {

// "init": creates the installation directory, restricts who may change it,
// and has a ResetRegistryOperation create its registry.
class InitOperation : public Operation {
public:
    // A relative directory is taken from the current one; an empty
    // architecture stands for the program's own.
    InitOperation(QString installDir, QString architecture, std::shared_ptr<io::InputOutput> io);

    void exec() override;

private:
    // Ends the run with failure after telling the front end why.
    void fail(const QString& warning);

    std::shared_ptr<io::InputOutput> io;
    QString installDir;
    QString architecture;
    std::unique_ptr<ResetRegistryOperation> resetOperation;
};

} // namespace zentor::op
