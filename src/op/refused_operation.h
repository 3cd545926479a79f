#pragma once

#include "op/operation.h"

#include <QString>

#include <memory>

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// A command that start-up refused to run: it only shows why, and fails.
class RefusedOperation : public Operation {
    Q_OBJECT
public:
    RefusedOperation(QString reason, std::shared_ptr<io::InputOutput> io);

    void exec() override;

private:
    const QString reason;
    const std::shared_ptr<io::InputOutput> io;
};

} // namespace zentor::op
