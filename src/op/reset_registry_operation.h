#pragma once

#include "io/input_output.h"
#include "op/operation.h"

#include <QString>

#include <memory>

namespace zentor::op {

// "reset-registry": replaces the registry of an installation directory by a
// new, empty one; with allowCreate also makes one where none exists.
class ResetRegistryOperation : public Operation {
public:
    // An empty architecture stands for the program's own.
    ResetRegistryOperation(QString installDir, QString architecture, std::shared_ptr<io::InputOutput> io);

    void setAllowCreate(bool allowCreate);

    void exec() override;

private:
    QString installDir;
    QString architecture;
    bool allowCreate = false;
    std::shared_ptr<io::InputOutput> io;
};

} // namespace zentor::op
