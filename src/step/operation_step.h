#pragma once

#include <QObject>

namespace zentor::step {

// One stage of an operation's work. Concrete steps add their own start
// operation and result signals; a step reports only through its signals and
// never calls its operation.
class OperationStep : public QObject {
    Q_OBJECT
public:
    OperationStep() = default;

    // A step that cannot stop logs that and carries on.
    virtual void abort() = 0;
    // From the start until the result, error or abort has been reported.
    virtual bool isWorking() const = 0;
};

} // namespace zentor::step
