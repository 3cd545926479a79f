#pragma once

#include <QObject>

namespace zentor::op {

// One command's work. It is configured through its setters, started once with
// exec, and ends with exactly one finished signal on every path.
class Operation : public QObject {
    Q_OBJECT
public:
    Operation() = default;

    virtual void exec() = 0;
    // Only operations that can stop override this; the others carry on.
    virtual void abort();

signals:
    void finished(bool successful);
};

} // namespace zentor::op
